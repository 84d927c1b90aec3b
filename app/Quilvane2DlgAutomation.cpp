// The main window's side of the object model on the session bus: made once the start has loaded the
// devices, gone before the window goes, and asked about its clients before the program ends.
#include "app/AutomationService.h"
#include "app/Quilvane2Dlg.h"

void CQuilvane2Dlg::SetAutomationServerFactory(
    std::function<std::unique_ptr<IAutomationServer>(CQuilvane2Dlg&)> factory)
{
    m_automationFactory = std::move(factory);
}

void CQuilvane2Dlg::StartAutomation()
{
    if (m_automationFactory && !m_pAutomation && !m_bEnded)
        m_pAutomation = m_automationFactory(*this);
}

void CQuilvane2Dlg::StopAutomation()
{
    m_pAutomation.reset();
}

bool CQuilvane2Dlg::RemoteUsersConnected() const
{
    if (m_remoteUsers)
        return m_remoteUsers();
    return m_pAutomation && m_pAutomation->ClientCount() > 0;
}
