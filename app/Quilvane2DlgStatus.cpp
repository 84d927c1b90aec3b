// The main window's bottom row and its place on the desktop: the status line with its timed messages, the
// send and receive lamps, the window timers, the tray icon, minimising, closing and restoring.
#include "app/AppGlobals.h"
#include "app/DialogPlacement.h"
#include "app/Guidance.h"
#include "app/MainDialogWindow.h"
#include "app/MainDlgIds.h"
#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "app/TrayIcon.h"
#include "app/WindowFrame.h"
#include "drivers/Base_IO.h"
#include "platform/MessageLayer.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace
{

constexpr UINT IDS_STATE_BUTTON_SELECTION = 2168;
constexpr UINT IDS_STATE_PROPERTY_SHEET = 2169;
constexpr UINT IDS_STATE_LISTENING = 2170;
constexpr UINT IDS_STATE_READY = 2171;
constexpr UINT IDS_STATE_LEARN_MODE = 2172;

constexpr qulonglong kLongestLampMs = 10000;
constexpr int kDefaultLampMs = 40;
constexpr int kSlideMs = 200;

const QString kWindowLeft = QStringLiteral("WindowLeft");
const QString kWindowTop = QStringLiteral("WindowTop");

const QColor kSendLampColor(255, 0, 0);
const QColor kReceiveLampColor(0, 255, 0);

} // namespace

void CQuilvane2Dlg::ShowStatusMessage(const QString& text, int timeoutMs, BOOL bBeep)
{
    KillTimer(TIMER_STATUS_CLEAR);
    SetStatusText(text);
    if (bBeep)
        Prompts().Beep();
    if (timeoutMs > 0)
        SetTimer(TIMER_STATUS_CLEAR, UINT(timeoutMs));
}

void CQuilvane2Dlg::ShowStatusMessageId(UINT id, int timeoutMs, BOOL bBeep)
{
    ShowStatusMessage(LoadResString(id), timeoutMs, bBeep);
}

void CQuilvane2Dlg::SetStatusText(const QString& text)
{
    m_strStatus = text;
    if (m_pWnd)
        m_pWnd->StatusLine()->setText(text);
}

QString CQuilvane2Dlg::StateText() const
{
    if (g_pClickSink) {
        // Another program's pick runs outside Learn Mode too; the text claims only the mode that is on.
        const QString text = LoadResString(IDS_STATE_BUTTON_SELECTION);
        return g_bLearnMode ? text : text.section(QStringLiteral(" / "), -1);
    }
    if (g_pActivePropSheet)
        return LoadResString(IDS_STATE_PROPERTY_SHEET);
    QString text = LoadResString(m_bListening ? IDS_STATE_LISTENING : IDS_STATE_READY);
    if (g_bLearnMode)
        text += LoadResString(IDS_STATE_LEARN_MODE);
    return text;
}

void CQuilvane2Dlg::SetTimer(UINT id, UINT ms)
{
    if (!m_pWnd)
        return;
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(m_pWnd.get());
        QObject::connect(timer, &QTimer::timeout, m_pWnd.get(), [this, id] { OnMessage(WM_TIMER, id, 0); });
    }
    timer->start(int(ms));
}

void CQuilvane2Dlg::KillTimer(UINT id)
{
    if (const auto found = m_timers.find(id); found != m_timers.end())
        found->second->stop();
}

bool CQuilvane2Dlg::IsTimerRunning(UINT id) const
{
    const auto found = m_timers.find(id);
    return found != m_timers.end() && found->second->isActive();
}

int CQuilvane2Dlg::GetTimerPeriod(UINT id) const
{
    return IsTimerRunning(id) ? m_timers.at(id)->interval() : 0;
}

void CQuilvane2Dlg::OnTimer(UINT id)
{
    switch (id) {
    case TIMER_STATUS_CLEAR:
        KillTimer(id);
        SetStatusText(StateText());
        break;
    case TIMER_SEND_LAMP:
    case TIMER_RECEIVE_LAMP:
        KillTimer(id);
        UpdateLamp(id);
        break;
    case TIMER_MINIMIZE:
        KillTimer(id);
        PostMessage(MessageTarget(), WM_SYSCOMMAND, SC_MINIMIZE);
        break;
    case TIMER_SCHEDULER:
        m_scheduler.Tick();
        break;
    case TIMER_GUIDANCE:
        OnGuidanceEvent(GUIDE_TICK, int(TIMER_GUIDANCE));
        break;
    default:
        break;
    }
}

// A new flash while the lamp is lit extends it. A time of 0 or one beyond 10 s gives a short flash.
LRESULT CQuilvane2Dlg::OnFlashIndicator(WPARAM nLamp, LPARAM nMs)
{
    const UINT timerId = nLamp ? TIMER_RECEIVE_LAMP : TIMER_SEND_LAMP;
    const qulonglong ms = qulonglong(nMs);
    KillTimer(timerId);
    SetTimer(timerId, (ms == 0 || ms > kLongestLampMs) ? kDefaultLampMs : UINT(ms));
    UpdateLamp(timerId);
    return 0;
}

// A lamp is lit in its colour while its timer runs, and shows the window's own colour otherwise, where it
// leaves its background unfilled. Its colour is set once: a palette change costs every flash a propagation.
void CQuilvane2Dlg::UpdateLamp(UINT timerId)
{
    if (!m_pWnd)
        return;
    const bool bSend = timerId == TIMER_SEND_LAMP;
    QLabel* lamp = bSend ? m_pWnd->SendLamp() : m_pWnd->ReceiveLamp();
    const bool bLit = IsTimerRunning(timerId);
    const QColor& colour = bSend ? kSendLampColor : kReceiveLampColor;
    if (bLit && lamp->palette().color(QPalette::Window) != colour) {
        QPalette palette = lamp->palette();
        palette.setColor(QPalette::Window, colour);
        lamp->setPalette(palette);
    }
    lamp->setAutoFillBackground(bLit);
}

BOOL CQuilvane2Dlg::ShowTrayIcon(BOOL bShow)
{
    if (bShow && !IsInTray() && m_pWnd) {
        m_nidTray.hWnd = m_pWnd->Target();
        m_pTray = m_trayFactory ? m_trayFactory() : nullptr;
        if (!m_pTray ||
            !m_pTray->Add(m_nidTray.hWnd, m_nidTray.uID, m_nidTray.uCallbackMessage, m_hIcon, m_nidTray.szTip)) {
            m_nidTray.hWnd = nullptr;
            m_pTray.reset();
            return false;
        }
    } else if (!bShow && IsInTray()) {
        m_pTray->Delete();
        m_pTray.reset();
        m_nidTray.hWnd = nullptr;
    }
    return true;
}

LRESULT CQuilvane2Dlg::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (iconId == kTrayIconId && mouseMessage == WM_LBUTTONUP)
        Restore();
    return 0;
}

// Changing the flag makes a new native window; a shown window is shown again where it was.
void CQuilvane2Dlg::SetTopmost(BOOL bOn)
{
    if (!m_pWnd)
        return;
    const bool bVisible = m_pWnd->isVisible();
    m_pWnd->setWindowFlag(Qt::WindowStaysOnTopHint, bOn);
    if (bVisible)
        m_pWnd->show();
}

void CQuilvane2Dlg::OnSysCommand(UINT command)
{
    if (!m_pWnd)
        return;
    switch (command & 0xFFF0) {
    case IDM_LEARN_MODE:
        OnGuidanceEvent(GUIDE_LEARN_MODE, m_pWnd->LearnModeItem()->isChecked() ? 0 : 1);
        OnLearnModeCommand();
        break;
    case SC_MINIMIZE:
        OnGuidanceEvent(GUIDE_WINDOW, 0);
        EnableLearnModeItem(false);
        if ((g_dwOptions & OPT_TRAY_ICON) && IsInTray())
            HideToTray();
        else
            m_pWnd->DefaultMinimize();
        break;
    case SC_CLOSE:
        EnableLearnModeItem(false);
        if (IsInTray())
            HideToTray();
        else
            OnMessage(WM_CLOSE, 0, 0);
        break;
    case SC_RESTORE:
        OnGuidanceEvent(GUIDE_WINDOW, 1);
        EnableLearnModeItem(true);
        if ((g_dwOptions & OPT_TRAY_ICON) && IsInTray() && !m_pWnd->isMinimized())
            ShowFromTray();
        else
            m_pWnd->DefaultRestore();
        break;
    default:
        break;
    }
}

void CQuilvane2Dlg::OnLearnModeCommand()
{
    m_pWnd->showNormal();
    SetLearnMode(!m_pWnd->LearnModeItem()->isChecked());
    m_pWnd->activateWindow();
}

// Learn Mode is always left when the window goes to the tray. The window comes back where it was.
void CQuilvane2Dlg::HideToTray()
{
    SetLearnMode(false);
    m_ptHome = m_pWnd->pos();
    if (!m_pWnd->isVisible() || m_pWnd->isMinimized()) {
        m_pWnd->hide();
        m_pWnd->ForgetMinimized();
        return;
    }
    Slide(m_ptHome, m_ptHome + SlideOffset(), [this] { m_pWnd->hide(); });
}

// The tab is selected again, which makes its panel afresh.
void CQuilvane2Dlg::ShowFromTray()
{
    if (m_pWnd->isVisible())
        return;
    m_pWnd->move(m_ptHome + SlideOffset());
    m_pWnd->show();
    SelectTab(GetSelectedTab());
    Slide(m_ptHome + SlideOffset(), m_ptHome, [] {});
}

// A quarter of the window's size towards the lower right.
QPoint CQuilvane2Dlg::SlideOffset() const
{
    return QPoint(m_pWnd->width() / 4, m_pWnd->height() / 4);
}

// Moves the window over 200 ms, then runs done. A slide still running is finished first.
void CQuilvane2Dlg::Slide(QPoint from, QPoint to, std::function<void()> done)
{
    if (m_pSlide)
        m_pSlide->setCurrentTime(m_pSlide->duration());
    auto* slide = new QPropertyAnimation(m_pWnd.get(), "pos", m_pWnd.get());
    slide->setDuration(kSlideMs);
    slide->setStartValue(from);
    slide->setEndValue(to);
    QObject::connect(slide, &QPropertyAnimation::finished, m_pWnd.get(), std::move(done));
    m_pSlide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// The window comes back where the user left it, unless no screen shows that place any more; at the first
// start the window system places it.
void CQuilvane2Dlg::RestoreWindowPlace()
{
    if (!m_pWnd || !theApp.OpenRegistryKey())
        return;
    const auto left = theApp.m_hRegKey->QueryDword(kWindowLeft);
    const auto top = theApp.m_hRegKey->QueryDword(kWindowTop);
    theApp.CloseRegistryKey();
    if (!left || !top)
        return;
    const QPoint at{int(LONG(*left)), int(LONG(*top))};
    // A window grown since (a larger window size) is moved back onto the work area.
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(at)) {
            m_pWnd->move(FrameOnWorkArea(screen->availableGeometry(), QRect(at, m_pWnd->frameGeometry().size())));
            return;
        }
    }
}

// With the settings' key open. A window hidden in the tray keeps the place it had before.
void CQuilvane2Dlg::SaveWindowPlace()
{
    if (!m_pWnd || !theApp.m_hRegKey)
        return;
    const QPoint at = m_pWnd->isVisible() ? WindowFrame(*m_pWnd).topLeft() : m_ptHome;
    if (at.isNull() && !m_pWnd->isVisible())
        return;
    theApp.m_hRegKey->SetDword(kWindowLeft, DWORD(at.x()));
    theApp.m_hRegKey->SetDword(kWindowTop, DWORD(at.y()));
}
