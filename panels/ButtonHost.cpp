/*
 * Supplies the neutral answers used when no application host is installed, and keeps the pointer
 * through which callers reach the current host. ButtonHost reads that pointer on every call, so a
 * host set by SetButtonHost takes effect at once for later calls.
 */
#include "panels/ButtonHost.h"

#include <QDateTime>
#include <QGuiApplication>

namespace
{
CButtonHost g_neutralHost;
// Never null: it starts at the neutral host and SetButtonHost turns null back into it, so
// ButtonHost can dereference it unchecked.
CButtonHost* g_pHost = &g_neutralHost;
} // namespace

void CButtonHost::NotifyClickSink(CQuilvaneButton*, WORD) {}

void CButtonHost::PostCommand(UINT, CQuilvaneButton*) {}

void CButtonHost::ShowStatusMessage(const QString&, int, BOOL) {}

BOOL CButtonHost::IsButtonOwned(CObject*, BOOL) const
{
    return 0;
}

QFont CButtonHost::MainWindowFont() const
{
    return QGuiApplication::font();
}

QString CButtonHost::GetIconName(int) const
{
    return {};
}

int CButtonHost::ReplaceButtonReferences(CObject*, CObject*)
{
    return 0;
}

void CButtonHost::UpdateSignalTrigger(CUserButton*) {}

void CButtonHost::UpdateStateTracker(CQuilvaneButton*) {}

void CButtonHost::NotifyStateChange(CQuilvaneButton*, BOOL) {}

void CButtonHost::RegisterRemoteTrigger(CUserButton*, BOOL) {}

void CButtonHost::UpdateTimeTrigger(CUserButton*) {}

void CButtonHost::ScheduleNextWakeup(BOOL) {}

bool CButtonHost::AskYesNo(const QString&, const QString&)
{
    return false;
}

void CButtonHost::ShowError(const QString&, const QString&) {}

const DONGLE_SLOT& CButtonHost::GetDongleSlot(int) const
{
    // Static because the caller gets a reference, which must stay valid after the return; every
    // slot number shares this one object.
    static const DONGLE_SLOT empty;
    return empty;
}

RECT CButtonHost::MainWindowToScreen(const RECT& rect) const
{
    return rect;
}

qint64 CButtonHost::GetCurrentTime() const
{
    return QDateTime::currentSecsSinceEpoch();
}

IClock& CButtonHost::GetClock() const
{
    return SystemClock();
}

void CButtonHost::AddClickDelayEvent(qint64, CObject*, LPARAM, WORD) {}

QString CButtonHost::GetProgramForFile(const QString& file)
{
    return file;
}

BOOL CButtonHost::QueueKeyAction(KEY_ACTION*)
{
    return 0;
}

CButtonHost& ButtonHost()
{
    return *g_pHost;
}

void SetButtonHost(CButtonHost* host)
{
    // The host is not copied, so it must outlive its use or be replaced before it is destroyed.
    g_pHost = host ? host : &g_neutralHost;
}
