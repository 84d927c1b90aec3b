/*
 * Edits the keyboard action of m_pButton: OnOpen copies the button's fields into the working copy
 * m_keyAction and its key words into the list, and accept writes them back, so leaving without OK
 * keeps the button as it was. A chosen or dropped file goes through SetProgram and then
 * ShowProgram, which refreshes the controls. While a recording runs, the engine reports to
 * m_pMessages, and OnMessage replays the recorded keys into the list. Both done and the destructor
 * go through EndRecording, because the engine must not keep that target once the dialog is gone.
 */
#include "editors/KeyboardActionDialog.h"

#include "app/KeyEngine.h"
#include "app/Quilvane2Dlg.h"
#include "editors/KeybdListCtrl.h"
#include "panels/UserButton.h"
#include "platform/LastError.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr UINT IDS_TIP_CHOOSE = 2103;
constexpr UINT IDS_TIP_KEYS = 2104;
constexpr UINT IDS_TIP_RECORD = 2105;
constexpr UINT IDS_TIP_DELETE_KEY = 2106;
constexpr UINT IDS_TIP_CLEAR_KEYS = 2107;
constexpr UINT IDS_TIP_STOP_RECORDING = 2108;
constexpr UINT IDS_NO_PROGRAM = 2110;
constexpr UINT IDS_TIP_TITLE = 2111;
constexpr UINT IDS_CHOOSER_TITLE = 2282;
constexpr UINT IDS_CAPTION = 2283;

// The engine of a running program; it holds the key-recording library when that was loaded.
bool CanRecord()
{
    const CKeyEvent_IO* engine = KeyEngine();
    return engine && engine->HasKeyRecorder();
}
} // namespace

CSetKeyboardActionDialog::CSetKeyboardActionDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent),
      m_pMessages(
          new CDialogMessages(this, [this](UINT message, WPARAM w, LPARAM l) { return OnMessage(message, w, l); })),
      m_edTitle(new QLineEdit(this)), m_keys(new CKeybdListCtrl(this)),
      m_record(new QPushButton(QStringLiteral("Record Keys"), this))
{
    setWindowTitle(LoadResString(IDS_CAPTION));
    m_choice = MakeProgramChoice(this,
                                 {QStringLiteral("Program Selection Options..."),
                                  QStringLiteral("Select Program via Start Menu"),
                                  QStringLiteral("Select Program via Start Menu  (All Users)"),
                                  QStringLiteral("Select Program File"), QStringLiteral("Clear Selection")},
                                 {IDC_SELECTION, IDC_SET, IDC_ICON, IDC_PROGRAM_NAME}, IDS_TIP_CHOOSE);
    connect(m_choice.set, &QPushButton::clicked, this, &CSetKeyboardActionDialog::OnSet);

    m_edTitle->setObjectName(QString::number(IDC_TITLE_TEXT));
    m_edTitle->setToolTip(LoadResString(IDS_TIP_TITLE));
    m_keys->setObjectName(QString::number(IDC_KEYS));
    m_keys->setToolTip(LoadResString(IDS_TIP_KEYS));
    // The list starts without capturing; a click on it (mousePressEvent) or on Delete Key or Clear
    // All Keys turns it on through FocusKeys.
    m_keys->setEnabled(false);
    m_record->setObjectName(QString::number(IDC_RECORD));
    m_record->setCheckable(true);
    // Stays disabled until ShowProgram finds a program path in the working copy.
    m_record->setEnabled(false);
    m_record->setToolTip(LoadResString(IDS_TIP_RECORD));
    connect(m_record, &QPushButton::clicked, this, &CSetKeyboardActionDialog::OnRecord);
    auto* deleteKey = new QPushButton(QStringLiteral("Delete Key"), this);
    deleteKey->setObjectName(QString::number(IDC_DELETE_KEY));
    deleteKey->setToolTip(LoadResString(IDS_TIP_DELETE_KEY));
    connect(deleteKey, &QPushButton::clicked, this, &CSetKeyboardActionDialog::OnDeleteKey);
    auto* clearKeys = new QPushButton(QStringLiteral("Clear All Keys"), this);
    clearKeys->setObjectName(QString::number(IDC_CLEAR_KEYS));
    clearKeys->setToolTip(LoadResString(IDS_TIP_CLEAR_KEYS));
    connect(clearKeys, &QPushButton::clicked, this, &CSetKeyboardActionDialog::OnClearKeys);

    auto* program = new QGroupBox(QStringLiteral("Program To Control"), this);
    auto* programGrid = new QGridLayout(program);
    programGrid->addWidget(m_choice.list, 0, 0, 1, 2);
    programGrid->addWidget(m_choice.set, 0, 2, Qt::AlignTop);
    programGrid->addWidget(m_choice.icon, 1, 0);
    programGrid->addWidget(m_choice.name, 1, 1, 1, 2);
    programGrid->addWidget(new QLabel(QStringLiteral("Window Title Text (optional):"), program), 2, 0, 1, 3);
    programGrid->addWidget(m_edTitle, 3, 0, 1, 3);

    auto* keyButtons = new QVBoxLayout;
    keyButtons->addWidget(m_record);
    keyButtons->addWidget(deleteKey);
    keyButtons->addWidget(clearKeys);
    keyButtons->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(program, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Keyboard Commands:"), this), 1, 0, 1, 2);
    grid->addWidget(m_keys, 2, 0);
    grid->addLayout(keyButtons, 2, 1);
    grid->addLayout(OkCancelRow(), 3, 0, 1, 2);
}

CSetKeyboardActionDialog::~CSetKeyboardActionDialog()
{
    // Covers a dialog destroyed without done. The child widgets still exist here, since Qt deletes
    // them after this body has run.
    EndRecording();
}

CMessageTarget* CSetKeyboardActionDialog::NotifyTarget() const
{
    return m_pMessages;
}

DWORD CSetKeyboardActionDialog::HelpContext() const
{
    // A context of 0 means none was set, and the base class's topic is used.
    return m_nHelpContext ? m_nHelpContext : CEditorDialog::HelpContext();
}

void CSetKeyboardActionDialog::OnOpen()
{
    m_record->setVisible(CanRecord());
    if (m_pButton) {
        const KEY_ACTION& action = m_pButton->m_keyAction;
        // Mode and report target are not copied, as OnRecord sets them, and the keys live in the
        // list rather than in the working copy.
        m_keyAction.m_strProgram = action.m_strProgram;
        m_keyAction.m_strDirectory = action.m_strDirectory;
        m_keyAction.m_strArguments = action.m_strArguments;
        m_keyAction.m_strTitleBar = action.m_strTitleBar;
        // AddKey moves the insertion point behind each new row, so the saved order is kept.
        for (quint32 word : action.m_adwKeys)
            m_keys->AddKey(word);
    }
    m_choice.list->setCurrentRow(kRowOptions);
    m_keys->InitColumns();
    ShowProgram();
    AcceptFileDrops(this, [this](const QString& path) {
        SetProgram(path);
        ShowProgram();
    });
}

int CSetKeyboardActionDialog::SetProgram(const QString& path)
{
    QString program;
    const int result = CQuilvane2Dlg::GetProgramForFile(path, program);
    if (result < 0) {
        // Read at once, because the calls below may overwrite the thread's last error.
        const DWORD error = GetLastError();
        // The placeholders are filled by hand, the result in decimal and the error in hexadecimal:
        // error 1155 appears as 483.
        const QString text = LoadResString(IDS_NO_PROGRAM)
                                 .replace(QStringLiteral("%1!d!"), QString::number(result))
                                 .replace(QStringLiteral("%2!x!"), QString::number(error, 16));
        Prompts().MessageBox(text, LoadResString(IDS_CAPTION), MB_OK | MB_ICONSTOP);
        return result;
    }
    // m_strProgram keeps the file as it was chosen, m_strExePath the program that opens it; for a
    // document the two differ.
    m_keyAction.m_strExePath = program;
    m_keyAction.m_strProgram = path;
    return result;
}

void CSetKeyboardActionDialog::ShowProgram()
{
    const bool known = ShowProgramFile(m_choice, m_keyAction.m_strProgram);
    m_strProgramName = known ? m_choice.name->text() : QString();
    m_record->setEnabled(!m_keyAction.m_strProgram.isEmpty());
    m_strTitleText = m_keyAction.m_strTitleBar;
    m_edTitle->setText(m_strTitleText);
}

void CSetKeyboardActionDialog::OnSet()
{
    const int row = m_choice.list->currentRow();
    switch (row) {
    case kRowStartMenu:
    case kRowStartMenuAllUsers:
    case kRowFile: {
        // An empty path changes nothing; ShowProgram below then shows the same program again.
        const QString path = ChooseProgramFile(this, ProgramFolder(row), IDS_CHOOSER_TITLE, m_nHelpContext);
        if (!path.isEmpty())
            SetProgram(path);
        break;
    }
    case kRowClear:
        m_keyAction.m_strProgram.clear();
        m_keyAction.m_strArguments.clear();
        m_keyAction.m_strDirectory.clear();
        break;
    // The caption row kRowOptions, or no current row (-1), has no action.
    default:
        return;
    }
    ShowProgram();
}

void CSetKeyboardActionDialog::OnRecord()
{
    // A checkable button has already toggled when clicked arrives, so unchecked means the user is
    // stopping; waking the worker ends the recording.
    if (!m_record->isChecked()) {
        if (CKeyEvent_IO* engine = KeyEngine())
            engine->WakeWorker();
        m_record->setToolTip(LoadResString(IDS_TIP_RECORD));
        return;
    }
    m_strTitleText = m_edTitle->text();
    m_keyAction.m_strTitleBar = m_strTitleText;
    m_keyAction.m_nMode = KEYMODE_RECORD;
    m_keyAction.m_hNotifyWnd = m_pMessages;
    // The action is queued without keys; the recorded ones arrive as messages and join the rows
    // already in the list.
    m_keyAction.m_adwKeys.clear();
    QString program;
    // Looked up again because OnOpen does not fill m_strExePath. If the lookup fails, the chosen
    // path itself is used, without an error box.
    m_keyAction.m_strExePath =
        CQuilvane2Dlg::GetProgramForFile(m_keyAction.m_strProgram, program) >= 0 ? program : m_keyAction.m_strProgram;
    // Forgets the last key-down of an earlier recording, so the first key of this one is not
    // judged against it.
    m_nPreviousDown = 0;
    // The engine queues a copy of its own, so the working copy may change while it records.
    CKeyEvent_IO* engine = KeyEngine();
    // A missing engine or a nonzero result counts as a refusal and releases the button. setChecked
    // emits toggled but not clicked, so OnRecord is not entered again.
    if (!engine || engine->QueueKeyAction(&m_keyAction, 0) != 0) {
        m_record->setChecked(false);
        Refuse();
        return;
    }
    m_record->setToolTip(LoadResString(IDS_TIP_STOP_RECORDING));
}

LRESULT CSetKeyboardActionDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_bClosed)
        return 0; // a report that was on its way as the dialog closed
    switch (message) {
    case UM_KEY_RECORDED:
        m_keys->OnKeyMessage(RecordedKeyMessage(UINT(wParam), DWORD(lParam), m_nPreviousDown));
        break;
    case UM_KEY_RECORDING_DONE:
        m_record->setChecked(false);
        m_record->setToolTip(LoadResString(IDS_TIP_RECORD));
        break;
    case WM_COMMAND:
        if (wParam == ID_HELP)
            OnHelp();
        break;
    default:
        break;
    }
    return 0;
}

void CSetKeyboardActionDialog::OnDeleteKey()
{
    m_keys->DeleteSelected();
    FocusKeys();
}

void CSetKeyboardActionDialog::OnClearKeys()
{
    m_keys->DeleteAllKeys();
    FocusKeys();
}

void CSetKeyboardActionDialog::FocusKeys()
{
    // Enabling comes first, since Qt gives no focus to a disabled widget; clicking one of the
    // buttons may have taken the focus from the list and so disabled it.
    m_keys->setEnabled(true);
    m_keys->setFocus(Qt::OtherFocusReason);
}

void CSetKeyboardActionDialog::accept()
{
    // The title comes from the box, because typing alone does not reach the working copy.
    m_strTitleText = m_edTitle->text();
    if (m_pButton) {
        KEY_ACTION& action = m_pButton->m_keyAction;
        action.m_strProgram = m_keyAction.m_strProgram;
        action.m_strDirectory = m_keyAction.m_strDirectory;
        action.m_strArguments = m_keyAction.m_strArguments;
        action.m_strTitleBar = m_strTitleText;
        action.m_adwKeys = m_keys->Keys();
    }
    CEditorDialog::accept();
}

void CSetKeyboardActionDialog::done(int result)
{
    // Drops end first, so no file can change the program while the recording is being shut down.
    setAcceptDrops(false);
    EndRecording();
    CEditorDialog::done(result);
}

// Ends a recording of this dialog and waits until the engine has let go of it, so nothing more is posted
// here; what was already posted is dropped.
void CSetKeyboardActionDialog::EndRecording()
{
    // Set before the wait, so OnMessage ignores any report delivered from here on.
    m_bClosed = true;
    if (CKeyEvent_IO* engine = KeyEngine()) {
        // The worker is woken only while the button shows a recording; the target is withdrawn
        // either way, also when the destructor calls this again after done.
        if (m_record->isChecked())
            engine->WakeWorker();
        engine->ForgetNotifyTarget(m_pMessages);
    }
    m_record->setChecked(false);
}

// A click on the list that stopped capturing lets it capture again.
void CSetKeyboardActionDialog::mousePressEvent(QMouseEvent* event)
{
    // A disabled widget ignores mouse presses, so Qt passes them on to the dialog; geometry() is
    // in dialog coordinates, like the event's position.
    if (event->button() == Qt::LeftButton && !m_keys->isEnabled() &&
        m_keys->geometry().contains(event->position().toPoint())) {
        FocusKeys();
        return;
    }
    CEditorDialog::mousePressEvent(event);
}
