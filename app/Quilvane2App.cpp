/*
 * Provides the application object's help page, dialog font size, event log and wait box. The
 * constructor installs default factories and screen measures, which the setters can replace.
 * ScaleDialogFont fits the main window once its template comes up and stores the size in
 * m_nFittedFontSize, from which later dialogs take theirs. The wait box exists while m_nWaitDepth
 * is above 0.
 */
#include "app/Quilvane2App.h"

#include "app/AppGlobals.h"
#include "app/DesktopShell.h"
#include "app/DialogMetrics.h"
#include "app/DriverFactory.h"
#include "app/HelpBrowser.h"
#include "app/InitWaitDialog.h"
#include "app/SingleInstance.h"
#include "panels/ButtonKitTemplates.h"
#include "platform/DynamicLibrary.h"
#include "platform/EventLog.h"
#include "platform/Folders.h"
#include "platform/Settings.h"

#include <QDesktopServices>
#include <QUrl>

CQuilvane2App theApp;

namespace
{

const QString kHelpPage = QStringLiteral("\\help\\Quilvane2.html");
const QString kEventSource = QStringLiteral("Quilvane2");

constexpr DWORD kFontScaleFit = 4;
constexpr int kDefaultFontSize = 8;
constexpr int kFontSizes[] = {8, 10, 12, 14}; // font scales 0 to 3
constexpr int kFitLargestSize = 33;

} // namespace

// m_pDialogMetrics is read from m_pScreenMetrics, which must therefore stay declared before it in
// the class: members are initialised in that order.
CQuilvane2App::CQuilvane2App()
    : m_eventLogFactory([] { return std::make_unique<CEventLog>(); }),
      m_waitBoxFactory([] { return std::make_unique<CInitWaitDialog>(); }),
      m_pScreenMetrics(std::make_unique<CScreenDialogMetrics>()), m_pDialogMetrics(m_pScreenMetrics.get()),
      m_pShell(std::make_unique<CDesktopShell>()), m_driverFactory(CreateDongleDriver)
{
}

void CQuilvane2App::SetDialogMetrics(IDialogMetrics* pMetrics)
{
    // The given object is not owned and must outlive its use here.
    m_pDialogMetrics = pMetrics ? pMetrics : m_pScreenMetrics.get();
}

CQuilvane2App::~CQuilvane2App()
{
    // With false, a CM11A slot is closed like the others.
    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        CloseDongleSlot(slot, false);
    FreeIconPack();
}

void CQuilvane2App::SetEventLogFactory(std::function<std::unique_ptr<CEventLog>()> factory)
{
    m_eventLogFactory = std::move(factory);
}

void CQuilvane2App::SetWaitBoxFactory(std::function<std::unique_ptr<IWaitBoxView>()> factory)
{
    m_waitBoxFactory = std::move(factory);
}

void CQuilvane2App::WinHelp(DWORD data, UINT command)
{
    QUrl page = QUrl::fromLocalFile(JoinPath(g_strProgramFolder, kHelpPage));
    // Context 814 opens the page at "#context-814"; HELP_FINDER opens it without a fragment, and
    // other commands open nothing.
    if (command == HELP_CONTEXT)
        page.setFragment(QStringLiteral("context-%1").arg(data));
    else if (command != HELP_FINDER)
        return;
    const QStringList browser = BrowserCommandFor(page);
    // The first entry is the program and the rest its arguments. Without a command, or when it
    // does not start, the desktop's URL handler opens the page.
    if (browser.isEmpty() || !m_pShell->StartProcess(browser.first(), browser.mid(1)))
        QDesktopServices::openUrl(page);
}

int CQuilvane2App::ScaleDialogFont(UINT templateId)
{
    if (templateId == IDD_QUILVANE2_DIALOG)
        m_nFittedFontSize = FitMainWindowFont(ChosenFontSize());
    if (m_nFittedFontSize > 0)
        return m_nFittedFontSize;
    // Reached only before the main window was measured. The fit scale then gives 8, as its 33 is
    // just the upper limit of the search.
    return m_nFontScale == kFontScaleFit ? kDefaultFontSize : ChosenFontSize();
}

// A fixed size, or for the fit scale the largest there is.
int CQuilvane2App::ChosenFontSize() const
{
    // The scale is unsigned, so this one test keeps the index within the table: scale 2 gives 12,
    // while 5 or more falls through to 8.
    if (m_nFontScale < kFontScaleFit)
        return kFontSizes[m_nFontScale];
    return m_nFontScale == kFontScaleFit ? kFitLargestSize : kDefaultFontSize;
}

// The largest size up to the one chosen at which the main window fits the work area both ways, with room beside
// it for the button kit at the same size: a kit that found no room would lie over the panel where buttons are
// dropped. On a screen too small for any, the smallest.
int CQuilvane2App::FitMainWindowFont(int largest)
{
    const QSize area = m_pDialogMetrics->WorkArea();
    int fitted = kFontSizes[0];
    // Size 8 is never tested, being the answer when nothing larger fits. With 12 chosen, 9 to 12
    // are tried in turn; if 11 is the first too big, the result is 10.
    for (int size = fitted + 1; size <= largest; ++size) {
        const QSize window = m_pDialogMetrics->TemplateSize(IDD_QUILVANE2_DIALOG, size);
        const QSize kit = m_pDialogMetrics->TemplateSize(IDD_BUTTON_KIT, size);
        if (window.height() > area.height() || window.width() + kit.width() > area.width())
            break;
        fitted = size;
    }
    return fitted;
}

const CEventLog* CQuilvane2App::RegisterAppEventSource()
{
    auto source = m_eventLogFactory();
    // If the factory gives nothing or registering fails, a source registered earlier stays in
    // place; without one the result is null.
    if (source && source->Register(kEventSource))
        m_hEventSource = std::move(source);
    return m_hEventSource.get();
}

void CQuilvane2App::ReportAppEvent(WORD category, DWORD eventId, const QString& text)
{
    if ((g_dwOptions & OPT_EVENT_LOG) && m_hEventSource)
        m_hEventSource->Report(category, eventId, text);
}

void CQuilvane2App::DeregisterAppEventSource()
{
    if (!m_hEventSource)
        return;
    m_hEventSource->Deregister();
    m_hEventSource.reset();
}

int CQuilvane2App::ShowWaitMessage(const QString& text)
{
    // Two texts and one empty text give depths 1, 2 and 1, so the box stays open until the outer
    // caller's empty text. A surplus empty text leaves the depth at 0.
    if (!text.isEmpty())
        ++m_nWaitDepth;
    else if (m_nWaitDepth > 0)
        --m_nWaitDepth;
    if (m_nWaitDepth == 0) {
        m_pWaitDialog.reset();
        return 0;
    }
    if (!m_pWaitDialog)
        m_pWaitDialog = m_waitBoxFactory();
    m_pWaitDialog->SetText(text);
    m_pWaitDialog->BringToFront();
    return m_nWaitDepth;
}

int CQuilvane2App::ResetWaitMessage()
{
    // With the depth already 0, the empty text lowers nothing and goes straight to closing the
    // box, however many texts were still open.
    m_nWaitDepth = 0;
    return ShowWaitMessage(QString());
}
