/*
 * Shows the option word g_dwOptions as check boxes, together with the saved window size, and puts
 * the user's choice into effect at OK. The table kBoxes ties each box to a control id and a bit,
 * and the constructor, OnOpen and accept all walk it by index. OnOpen loads the controls from the
 * globals; accept merges the ticks back, applies what can change at once, saves the settings and
 * then announces a restart if one is due. The registered function passes the restart flag on to
 * its caller.
 */
#include "editors/ProgramOptionsDialog.h"

#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "platform/LoginStart.h"
#include "platform/RegistryStore.h"
#include "platform/ResString.h"
#include "platform/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

// The position in this table is the key: m_boxes, BoxText, kTimerBoxesFrom and kEventLogBox all
// count on this order. A row that is moved or inserted needs the same change in each of them.
const std::array<CProgramOptionsDialog::OptionBox, 9> CProgramOptionsDialog::kBoxes{{
    {1173, OPT_HONOUR_AUTO},
    {1167, OPT_TRAY_ICON},
    {1171, OPT_MINIMIZE_AT_START},
    {1243, OPT_ALWAYS_ON_TOP},
    {1244, OPT_HIDE_MENU},
    {1245, OPT_WEB_SERVER},
    {1169, OPT_ALLOW_TRIGGER_TOGGLE},
    {1170, OPT_ALLOW_EVENT_CANCEL},
    {1168, OPT_EVENT_LOG},
}};

namespace
{

// With nine boxes, those at 6, 7 and 8 go into the frame and 0 to 5 stand above it.
constexpr int kTimerBoxesFrom = 6; // the boxes from here sit in the "Timer Options" frame
constexpr int kEventLogBox = 8;
constexpr int kSizeChoices = 5;

QString BoxText(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("Start at Login");
    case 1:
        return QStringLiteral("Minimize Quilvane2 to the System Tray");
    case 2:
        return QStringLiteral("Minimize Quilvane2 at Program Startup");
    case 3:
        return QStringLiteral("Keep Program Window On Top of Other Windows");
    case 4:
        return QStringLiteral("Hide All Menus When Not in Learn Mode (use Alt-L for Learn Mode)");
    case 5:
        return QStringLiteral("Enable QVN4Web Service (http://this-computer:%1/QVN4Web)").arg(g_nWebPort);
    // The port is put in when the dialog is built, so the text shows the value of that moment.
    case 6:
        return QStringLiteral("Always allow Disable/Enable of Time Triggers from Viewers");
    case 7:
        return QStringLiteral("Always allow Cancel of Events from Event Viewer");
    default:
        return QStringLiteral("Log Time Trigger Events");
    }
}

} // namespace

CProgramOptionsDialog::CProgramOptionsDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent), m_size(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Quilvane2 Program Options"));
    auto* layout = new QVBoxLayout(this);
    auto* timer = new QGroupBox(QStringLiteral("Timer Options"), this);
    auto* timerLayout = new QVBoxLayout(timer);
    for (size_t i = 0; i < kBoxes.size(); ++i) {
        auto* box = new QCheckBox(BoxText(int(i)), this);
        box->setObjectName(QString::number(kBoxes[i].id));
        m_boxes[i] = box;
        if (int(i) >= kTimerBoxesFrom)
            timerLayout->addWidget(box);
        else
            layout->addWidget(box);
    }
    layout->addWidget(timer);
    layout->addWidget(new QLabel(QStringLiteral("Program Window Size (requires restart)"), this));
    m_size->setObjectName(QString::number(IDC_WINDOW_SIZE));
    m_size->addItems({QStringLiteral("Small (default)"), QStringLiteral("Medium"), QStringLiteral("Large"),
                      QStringLiteral("Extra Large"), QStringLiteral("Maximize")});
    layout->addWidget(m_size);
    layout->addLayout(OkCancelRow());
}

DWORD CProgramOptionsDialog::MergeOptions(DWORD dwOld, DWORD dwTicked)
{
    DWORD shown = 0;
    for (const OptionBox& box : kBoxes)
        shown |= box.bit;
    // Bits without a box come from the old word, the others from the ticks. If the boxes covered
    // 0x0F, an old word 0xA5 with ticks 0x03 would give 0xA0 | 0x03 = 0xA3.
    return (dwOld & ~shown) | (dwTicked & shown);
}

void CProgramOptionsDialog::OnOpen()
{
    for (size_t i = 0; i < kBoxes.size(); ++i)
        m_boxes[i]->setChecked((g_dwOptions & kBoxes[i].bit) != 0);
    // Without an event source the box is greyed but keeps its tick. accept reads disabled boxes as
    // well, so the bit survives OK.
    m_boxes[kEventLogBox]->setEnabled(theApp.GetEventSourceHandle() != nullptr);
    // A saved value above 4 has no row and shows as "Small (default)".
    m_size->setCurrentIndex(theApp.m_nFontScaleSaved < DWORD(kSizeChoices) ? int(theApp.m_nFontScaleSaved) : 0);
}

void CProgramOptionsDialog::accept()
{
    DWORD ticked = 0;
    for (size_t i = 0; i < kBoxes.size(); ++i) {
        if (m_boxes[i]->isChecked())
            ticked |= kBoxes[i].bit;
    }
    const DWORD dwOld = g_dwOptions;
    g_dwOptions = MergeOptions(dwOld, ticked);
    // The exclusive or leaves just the bits that changed, so switching the web service on or off
    // asks for a restart and leaving it alone does not.
    if ((dwOld ^ g_dwOptions) & OPT_WEB_SERVER)
        theApp.m_bRestart = true;
    const int size = m_size->currentIndex();
    // The check for -1 comes before the cast, which would turn it into a huge number. A saved
    // value without a row, such as 7, was shown as row 0, so OK stores 0 and counts that as a
    // change.
    if (size >= 0 && size < kSizeChoices && DWORD(size) != theApp.m_nFontScaleSaved) {
        theApp.m_nFontScaleSaved = DWORD(size);
        theApp.m_bRestart = true;
    }
    // True when the bit changed or is on. Off to off does nothing, on to off removes the entry,
    // and on to on writes it again with the program's present path.
    if (((dwOld ^ g_dwOptions) | g_dwOptions) & OPT_HONOUR_AUTO)
        ApplyLoginStart((g_dwOptions & OPT_HONOUR_AUTO) != 0);
    if (g_pMainDlg) {
        g_pMainDlg->ShowTrayIcon((g_dwOptions & OPT_TRAY_ICON) != 0);
        g_pMainDlg->SetTopmost((g_dwOptions & OPT_ALWAYS_ON_TOP) != 0);
    }
    // Without the store the options still hold for this run.
    if (theApp.OpenRegistryKey()) {
        if (!theApp.SaveSettings())
            std::fprintf(stderr, "Quilvane2: the program options could not be saved to %s\n",
                         qUtf8Printable(CRegistryKey::DefaultFile()));
        theApp.CloseRegistryKey();
    }
    CEditorDialog::accept();
    // m_bRestart is only ever set in this method, not cleared, so a restart already due from
    // earlier brings the message too, even if nothing was changed this time.
    if (theApp.m_bRestart) {
        m_bRestartNeeded = true;
        Prompts().MessageBox(LoadResString(IDS_RESTART_NEEDED), windowTitle(), MB_OK | MB_ICONINFORMATION);
    }
}

// The desktop starts the program at login through an autostart entry, kept while the option is on; the option
// itself still decides whether a start with "auto" goes on.
void CProgramOptionsDialog::ApplyLoginStart(bool bOn)
{
    // A failure only brings a message: the option bit stays as chosen and accept carries on with
    // the remaining steps.
    QString error;
    if (!SetLoginStart(bOn, QCoreApplication::applicationFilePath(), &error))
        Prompts().MessageBox(QStringLiteral("The login start entry could not be %1.\n%2")
                                 .arg(bOn ? QStringLiteral("written") : QStringLiteral("removed"), error),
                             windowTitle(), MB_OK | MB_ICONEXCLAMATION);
}

void RegisterProgramOptions()
{
    RegisterProgramOptionsDialog([](QWidget* parent) -> BOOL {
        // A new dialog for each opening, so m_bRestartNeeded starts false and a cancelled dialog
        // reports no restart.
        CProgramOptionsDialog dialog(parent);
        Prompts().RunModal(dialog);
        return dialog.m_bRestartNeeded;
    });
}
