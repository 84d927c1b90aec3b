/*
 * Lets the user choose, type, drop or clear the program link of a user button. CSetRunActionDialog
 * copies the button's three strings at opening, changes only the copies, and writes them back in
 * accept if the link is valid. Each way of changing the program ends in ShowProgram, which looks
 * the path up, shows the result and sets m_bInvalidLink for accept to test.
 * CSetRunActionEditDialog is the typed entry, run from EnterLink with its public strings as input
 * and output.
 */
#include "editors/RunActionDialogs.h"

#include "panels/UserButton.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{
constexpr UINT IDS_TIP_CHOOSE = 2103;
constexpr UINT IDS_CHOOSER_TITLE = 2284;
constexpr UINT IDS_INVALID_REFERENCE = 2285;
constexpr int kIconPixels = 32;

QLineEdit* NamedEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}
} // namespace

CSetRunActionEditDialog::CSetRunActionEditDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent, 0, Registration::None), m_edPath(NamedEdit(this, IDC_PATH)),
      m_edArguments(NamedEdit(this, IDC_ARGUMENTS)), m_edDirectory(NamedEdit(this, IDC_DIRECTORY))
{
    setWindowTitle(QStringLiteral("Run Program Link Edit"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Program or Document Path"), m_edPath);
    form->addRow(QStringLiteral("Program Arguments (optional)"), m_edArguments);
    form->addRow(QStringLiteral("Working Directory (optional)"), m_edDirectory);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(OkCancelRow());
    m_edPath->setMinimumWidth(320);
}

void CSetRunActionEditDialog::OnOpen()
{
    // The opener must set the three strings before the dialog runs, as the fields are filled from
    // them here.
    m_edPath->setText(m_strPath);
    m_edArguments->setText(m_strArguments);
    m_edDirectory->setText(m_strDirectory);
}

void CSetRunActionEditDialog::accept()
{
    // The strings change only at OK; after a cancel they still hold what the opener put in.
    m_strPath = m_edPath->text();
    m_strArguments = m_edArguments->text();
    m_strDirectory = m_edDirectory->text();
    CEditorDialog::accept();
}

CSetRunActionDialog::CSetRunActionDialog(QWidget* pParent) : CEditorDialog(IDD, pParent)
{
    setWindowTitle(QStringLiteral("Run Program"));
    // The owner of the file chooser's Help button.
    new CDialogMessages(this, [this](UINT message, WPARAM wParam, LPARAM) {
        // Help is the one message acted on. It arrives while the chooser is open, when
        // m_nHelpContext is not zero, so HelpContext names the chooser's topic instead of the
        // dialog's.
        if (message == WM_COMMAND && wParam == ID_HELP)
            OnHelp();
        return LRESULT(0);
    });
    // The order of these texts must match the kRow values, since OnSet switches on the row number.
    m_choice =
        MakeProgramChoice(this,
                          {QStringLiteral("Selection Options..."), QStringLiteral("Set Link via Start Menu"),
                           QStringLiteral("Set Link via Start Menu  (All Users)"), QStringLiteral("Set Link to a File"),
                           QStringLiteral("Enter Link (advanced)"), QStringLiteral("Clear Link")},
                          {IDC_SELECTION, IDC_SET, IDC_ICON, IDC_PROGRAM_NAME}, IDS_TIP_CHOOSE);
    connect(m_choice.set, &QPushButton::clicked, this, &CSetRunActionDialog::OnSet);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_choice.icon, 0, 0);
    grid->addWidget(m_choice.name, 0, 1, 1, 2);
    grid->addWidget(m_choice.list, 1, 0, 1, 2);
    grid->addWidget(m_choice.set, 1, 2, Qt::AlignTop);
    grid->addLayout(OkCancelRow(), 2, 0, 1, 3);
}

DWORD CSetRunActionDialog::HelpContext() const
{
    return m_nHelpContext ? m_nHelpContext : CEditorDialog::HelpContext();
}

void CSetRunActionDialog::OnOpen()
{
    // Without a button the strings keep what the opener set.
    if (m_pButton) {
        m_strProgram = m_pButton->m_keyAction.m_strProgram;
        m_strArguments = m_pButton->m_keyAction.m_strArguments;
        m_strDirectory = m_pButton->m_keyAction.m_strDirectory;
    }
    // Going to the heading row also keeps "Set" disabled until a real choice is made.
    m_choice.list->setCurrentRow(kRowOptions);
    ShowProgram();
    // A drop changes only the program; arguments and working folder stay.
    AcceptFileDrops(this, [this](const QString& path) {
        m_strProgram = path;
        ShowProgram();
    });
}

void CSetRunActionDialog::ShowProgram()
{
    // m_bInvalidLink is set nowhere but in this method, so it has to run after every change of
    // m_strProgram; otherwise accept would judge the new path by the old one's result.
    m_strProgramName.clear();
    if (m_strProgram.isEmpty()) {
        ShowProgramFile(m_choice, m_strProgram);
        m_bInvalidLink = 0; // no link is no invalid link: OK stores the cleared fields
        return;
    }
    if (ShowProgramFile(m_choice, m_strProgram)) {
        m_strProgramName = m_choice.name->text();
        m_bInvalidLink = 0;
        return;
    }
    // The failed lookup has emptied name and icon, so the bracketed text and the warning sign take
    // their place. m_strProgram itself stays, which lets "Enter Link" offer the bad path for
    // correction.
    m_strProgramName = QStringLiteral("[") + LoadResString(IDS_INVALID_REFERENCE) + QStringLiteral("!]");
    m_choice.name->setText(m_strProgramName);
    m_choice.icon->setPixmap(
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kIconPixels, kIconPixels));
    m_bInvalidLink = 1;
}

void CSetRunActionDialog::OnSet()
{
    const int row = m_choice.list->currentRow();
    switch (row) {
    case kRowStartMenu:
    case kRowStartMenuAllUsers:
    case kRowFile: {
        // Rows 1 to 3 have the same numbers as the ProgramFolder values, which is what makes this
        // cast valid; both enums must change together.
        const QString path = ChooseProgramFile(this, ProgramFolder(row), IDS_CHOOSER_TITLE, m_nHelpContext);
        // An empty path means the chooser was cancelled, and the present link stays.
        if (!path.isEmpty())
            m_strProgram = path;
        break;
    }
    case kRowEnter:
        EnterLink();
        break;
    case kRowClear:
        // ShowProgram below then marks the empty link as valid, so OK writes three empty strings
        // into the button.
        m_strProgram.clear();
        m_strArguments.clear();
        m_strDirectory.clear();
        break;
    default:
        // The heading row, or no row at all, changes nothing and needs no new lookup.
        return;
    }
    ShowProgram();
}

void CSetRunActionDialog::EnterLink()
{
    CSetRunActionEditDialog edit(this);
    edit.m_strPath = m_strProgram;
    edit.m_strArguments = m_strArguments;
    edit.m_strDirectory = m_strDirectory;
    // A cancel leaves the working copies alone; OnSet still calls ShowProgram, which shows the
    // same link again.
    if (Prompts().RunModal(edit) != IDOK)
        return;
    m_strProgram = edit.m_strPath;
    m_strArguments = edit.m_strArguments;
    m_strDirectory = edit.m_strDirectory;
}

void CSetRunActionDialog::accept()
{
    // With an invalid link the button keeps its former program, arguments and folder, though the
    // dialog closes as usual.
    if (!m_bInvalidLink && m_pButton) {
        m_pButton->m_keyAction.m_strProgram = m_strProgram;
        m_pButton->m_keyAction.m_strArguments = m_strArguments;
        m_pButton->m_keyAction.m_strDirectory = m_strDirectory;
    }
    CEditorDialog::accept();
}

void CSetRunActionDialog::done(int result)
{
    // QDialog closes through done for OK and for cancel, so the drops that OnOpen switched on end
    // here in both cases.
    setAcceptDrops(false);
    CEditorDialog::done(result);
}
