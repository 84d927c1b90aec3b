#include "panels/PanelHost.h"

namespace
{
CPanelHost g_neutralHost;
CPanelHost* g_pHost = &g_neutralHost;
} // namespace

QImage CPanelHost::GetIconImage(int, int) const
{
    return {};
}

void CPanelHost::SelectTab(int, BOOL) {}

void CPanelHost::OpenMainMenu(int) {}

BOOL CPanelHost::RunDeviceProperties(CIRDevice*)
{
    return 0;
}

void CPanelHost::GuidanceEvent(int, int) {}

CPanelHost& PanelHost()
{
    return *g_pHost;
}

void SetPanelHost(CPanelHost* host)
{
    g_pHost = host ? host : &g_neutralHost;
}
