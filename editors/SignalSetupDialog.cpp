/*
 * Runs the editing of one IR signal on the private copy m_work. OnOpen fills the copy from the
 * target, the button handlers change or show it, and accept alone writes it back, so leaving by
 * any other way discards the edits. Each handler calls TakeValues before its work, which moves the
 * typed description into m_strDescription and stops on a refused one; Refresh later writes that
 * string back to the edit, so skipping TakeValues would lose what was typed. The opener's fields
 * must be set before the dialog runs, as OnOpen reads them.
 */
#include "editors/SignalSetupDialog.h"

#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "editors/DataCheck.h"
#include "editors/ScopeDialog.h"
#include "editors/TrainDialog.h"
#include "editors/UeiCodeDialogs.h"
#include "panels/PanelHost.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{

constexpr UINT IDS_CANT_TRAIN = 2010;
constexpr UINT IDS_TRAIN_PROMPT_HOLD = 2019;
constexpr UINT IDS_TRAIN_PROMPT_ONCE = 2072;
constexpr UINT IDS_NOT_DEFINED = 2198;
constexpr UINT IDS_IS_DEFINED = 2199;
constexpr UINT IDS_SET = 2246;
constexpr UINT IDS_A = 2247;
constexpr UINT IDS_CODE = 2248;
constexpr UINT IDS_SIGNAL = 2249;
constexpr UINT IDS_SHORT_SIGNAL = 2352;
constexpr UINT IDS_TIP_SCOPE = 2027;
constexpr UINT IDS_TIP_COPY = 2037;
constexpr UINT IDS_TIP_CLEAR = 2038;
constexpr UINT IDS_TIP_PASTE = 2039;
constexpr UINT IDS_TIP_TRAIN = 2040;
constexpr UINT IDS_TIP_SET_CODE = 2041;
constexpr UINT IDS_TIP_DESCRIPTION = 2042;

// Maps a slot number to its entry; -1, the value for no slot, and numbers past the table give
// null, which callers must check.
const DONGLE_SLOT* Slot(int slot)
{
    return slot >= 0 && slot < kDongleSlotCount ? &theApp.m_aDongleSlots[slot] : nullptr;
}

} // namespace

CIRSignalSetupDialog::CIRSignalSetupDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent), m_info(new QLabel(this)), m_edDescription(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("IR Setup"));
    m_info->setObjectName(QString::number(IDC_INFO));
    m_info->setWordWrap(true);
    m_info->setMinimumWidth(260);
    m_edDescription->setObjectName(QString::number(IDC_DESCRIPTION));
    m_edDescription->setToolTip(LoadResString(IDS_TIP_DESCRIPTION));

    auto* tools = new QHBoxLayout;
    m_train = ToolButton(IDC_TRAIN, QStringLiteral("Train"), IDS_TIP_TRAIN, &CIRSignalSetupDialog::OnTrain);
    m_setCode =
        ToolButton(IDC_SET_CODE, QStringLiteral("Set Code"), IDS_TIP_SET_CODE, &CIRSignalSetupDialog::OnSetCode);
    m_clear = ToolButton(IDC_CLEAR, QStringLiteral("Clear"), IDS_TIP_CLEAR, &CIRSignalSetupDialog::OnClear);
    m_copy = ToolButton(IDC_COPY, QStringLiteral("Copy"), IDS_TIP_COPY, &CIRSignalSetupDialog::OnCopy);
    m_paste = ToolButton(IDC_PASTE, QStringLiteral("Paste"), IDS_TIP_PASTE, &CIRSignalSetupDialog::OnPaste);
    QPushButton* scope = ToolButton(IDC_SCOPE, QStringLiteral("Scope"), IDS_TIP_SCOPE, &CIRSignalSetupDialog::OnScope);
    for (QPushButton* button : {m_train, m_setCode, m_clear, m_copy, m_paste, scope})
        tools->addWidget(button);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_info, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0);
    grid->addWidget(m_edDescription, 1, 1);
    grid->addLayout(tools, 2, 0, 1, 2);
    grid->addLayout(OkCancelRow(), 3, 0, 1, 2);
    // OkCancelRow has to be laid out first: the OK button is looked up by its object name, the
    // number of IDOK.
    findChild<QPushButton*>(QString::number(IDOK))->setText(QStringLiteral("Save"));
}

void CIRSignalSetupDialog::OnOpen()
{
    m_work.CopyFrom(m_pTarget, m_nPart);
    m_strDescription = m_work.GetName();
    // QLineEdit cuts text it already holds when given a shorter maximum, so a name of 31
    // characters or more is shown without a limit rather than shortened unasked.
    m_edDescription->setText(m_strDescription);
    // Typing stops at the limit; a longer name kept from before is refused when taken.
    if (m_strDescription.size() <= kDescriptionMaxChars)
        m_edDescription->setMaxLength(kDescriptionMaxChars);
    m_train->setEnabled(m_nTrainSlot >= 0);
    m_setCode->setEnabled(m_nUeiSlot >= 0 && m_strRole.contains(QStringLiteral("Command")));
    setWindowTitle(LoadResString(IDS_SET) + QLatin1Char(' ') + m_strRole);
    Refresh();
    // Placed at the size its texts take.
    if (m_rcAt.right > m_rcAt.left && m_rcAt.bottom > m_rcAt.top)
        PlaceAt(m_rcAt);
    m_bGuidanceOpen = true;
    PanelHost().GuidanceEvent(kGuidanceSignalSetup, 1);
}

void CIRSignalSetupDialog::done(int result)
{
    // The closing event goes out only if OnOpen sent the opening one, and the flag is dropped
    // first so that a second call of done cannot repeat it.
    if (m_bGuidanceOpen) {
        m_bGuidanceOpen = false;
        PanelHost().GuidanceEvent(kGuidanceSignalSetup, 0);
    }
    CEditorDialog::done(result);
}

bool CIRSignalSetupDialog::TakeValues()
{
    return TakeText(m_edDescription, kDescriptionMaxChars, &m_strDescription);
}

void CIRSignalSetupDialog::Refresh()
{
    QString info = LoadResString(IDS_A) + QLatin1Char(' ') + m_strRole + QLatin1Char(' ');
    // One emptiness test drives the text and the Clear and Copy buttons, so a change to m_work has
    // to be followed by Refresh.
    const bool bEmpty = m_work.IsEmpty(m_nPart);
    if (bEmpty) {
        info += LoadResString(IDS_NOT_DEFINED);
    } else {
        info += LoadResString(IDS_SIGNAL) + QLatin1Char(' ');
        if (m_work.GetNativeKind() == NATIVE_UEI)
            info += LoadResString(IDS_CODE) + QLatin1Char(' ');
        info += LoadResString(IDS_IS_DEFINED);
    }
    m_clear->setEnabled(!bEmpty);
    m_copy->setEnabled(!bEmpty);
    const CIRSignal* clipboard = SignalClipboard();
    m_paste->setEnabled(clipboard && !clipboard->IsEmpty(m_nPart));
    m_strInfo = info;
    m_info->setText(m_strInfo);
    m_edDescription->setText(m_strDescription);
    FitToTexts();
}

void CIRSignalSetupDialog::OnTrain()
{
    if (!TakeValues())
        return;
    m_work.SetName(m_strDescription);
    const DONGLE_SLOT* slot = Slot(m_nTrainSlot);
    if (!slot) {
        ShowMessage(IDS_CANT_TRAIN, MB_OK | MB_ICONSTOP);
        return;
    }
    // Type indexes g_aDongleTypes, so the bound is tested first; an unlisted type gets the hold
    // prompt.
    const bool bEndsItself = slot->Type < DWORD(kDongleTypeCount) && g_aDongleTypes[slot->Type].bLearnEndsItself;
    CTrainDialog train(this);
    train.m_nSlot = m_nTrainSlot;
    train.m_nBand = m_nBand;
    train.m_ptAt = QPoint(m_rcAt.right, m_rcAt.bottom);
    train.m_strName = m_strRole;
    train.m_strPrompt = LoadResString(bEndsItself ? IDS_TRAIN_PROMPT_ONCE : IDS_TRAIN_PROMPT_HOLD).arg(m_strRole);
    if (Prompts().RunModal(train) != IDOK)
        return;
    // A capture of 4 marks is asked about, one of 5 is not. Declining returns before Append, so
    // the copy's timing stays as it was.
    if (train.m_signal.CountPulses() < kShortSignalMarks &&
        ShowMessage(IDS_SHORT_SIGNAL, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    m_work.Append(&train.m_signal, m_nPart, 1);
    Refresh();
}

void CIRSignalSetupDialog::OnSetCode()
{
    if (m_nUeiSlot < 0 || !TakeValues())
        return;
    CSetUEICodeDialog code(this);
    code.m_pSignal = &m_work;
    code.m_pButton = m_pButton;
    code.m_rcAt = m_rcAt;
    Prompts().RunModal(code);
    // Also after Cancel: a tested code stays in the working copy.
    Refresh();
}

void CIRSignalSetupDialog::OnScope()
{
    if (!TakeValues())
        return;
    CScopeDialog scope(this);
    scope.m_pSignal = &m_work;
    scope.m_strName = m_strRole + QLatin1Char(' ') + LoadResString(IDS_SIGNAL) + QStringLiteral(": [") +
                      m_strDescription + QLatin1Char(']');
    const DONGLE_SLOT* slot = Slot(m_nTrainSlot);
    // Without a slot or a driver to ask, the scope falls back on 206.
    scope.m_nDefaultCarrier = slot && slot->pDriver ? slot->pDriver->GetCarrier(m_nBand) : kCarrierWithoutLearner;
    if (Prompts().RunModal(scope) == IDOK)
        Refresh(); // the scope may have trimmed the copy
}

void CIRSignalSetupDialog::OnClear()
{
    if (!TakeValues())
        return;
    m_work.Clear(m_nPart);
    Refresh();
}

void CIRSignalSetupDialog::OnCopy()
{
    if (!TakeValues())
        return;
    // The description goes into the copy first, so that the clipboard gets the signal with its
    // current name. Cancel does not undo this step.
    m_work.SetName(m_strDescription);
    if (g_pMainDlg)
        g_pMainDlg->SetLearnedSignal(&m_work, m_nPart);
    Refresh();
}

void CIRSignalSetupDialog::OnPaste()
{
    if (!TakeValues())
        return;
    m_work.SetName(m_strDescription);
    const CIRSignal* clipboard = SignalClipboard();
    // An empty clipboard would only wipe the copy's codes.
    if (clipboard && clipboard != &m_work && !clipboard->IsEmpty(m_nPart)) {
        m_work.Append(clipboard, m_nPart, 1);
        // A description already typed wins over the clipboard's name. The name is read before the
        // call below can change the clipboard.
        if (m_strDescription.isEmpty())
            m_strDescription = clipboard->GetName();
        // Holding Ctrl leaves the clipboard alone, so the same signal can be pasted again
        // elsewhere.
        if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
            g_pMainDlg->SetLearnedSignal(nullptr, m_nPart);
    }
    Refresh();
}

void CIRSignalSetupDialog::accept()
{
    if (!TakeValues())
        return;
    // The name is set before CopyFrom, which carries it to the target along with the IR part;
    // without a target the dialog still closes with OK.
    m_work.SetName(m_strDescription);
    if (m_pTarget)
        m_pTarget->CopyFrom(&m_work, m_nPart);
    CEditorDialog::accept();
}

void RegisterIrSignalSetup()
{
    // Each request gets its own dialog on the stack. The signal is only pointed to, so it must
    // outlive the modal run, which ends before the callback returns.
    RegisterIrSignalEditor([](CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                              int band, int learnSlot, int codeSlot) {
        CIRSignalSetupDialog dialog(g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr);
        dialog.m_nUeiSlot = codeSlot;
        dialog.m_nBand = band;
        dialog.m_strRole = title;
        dialog.m_rcAt = anchor;
        dialog.m_pTarget = signal;
        dialog.m_nTrainSlot = learnSlot;
        dialog.m_pButton = button;
        Prompts().RunModal(dialog);
    });
}
