// The main window's side of the built-in web server: started with the window when the option asks for it,
// stopped before the window goes, and told of state buttons' changes.
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "app/WebInterface.h"
#include "platform/ResString.h"
#include "platform/Settings.h"


namespace
{

constexpr UINT IDS_WEB_SERVER_FAILED = 2377;

} // namespace

void CQuilvane2Dlg::SetWebInterfaceFactory(std::function<std::unique_ptr<IWebInterface>(CQuilvane2Dlg&)> factory)
{
    m_webFactory = std::move(factory);
}

// A server that does not start (the port taken, a port below 1024 without the right) is reported with the
// port and the system's reason, also on stderr, and the program goes on without it.
void CQuilvane2Dlg::StartWebServer()
{
    if (!(g_dwOptions & OPT_WEB_SERVER) || !m_webFactory || m_pWebInterface)
        return;
    m_pWebInterface = m_webFactory(*this);
    const DWORD dwError = m_pWebInterface->Start(QStringLiteral("http://") + g_strWebBindAddress,
                                                 QString::number(uint(g_nWebPort)), QStringLiteral("QVN4Web"));
    if (dwError == 0)
        return;
    const QString text = LoadResString(IDS_WEB_SERVER_FAILED)
                             .replace(QLatin1String("%u"), QString::number(uint(g_nWebPort)))
                             .replace(QLatin1String("%s"), m_pWebInterface->StartErrorText());
    Prompts().MessageBox(text, QStringLiteral("QVN4Web"), MB_OK | MB_ICONSTOP);
}

void CQuilvane2Dlg::StopWebServer()
{
    if (!m_pWebInterface)
        return;
    m_pWebInterface->Stop();
    m_pWebInterface.reset();
}

void CQuilvane2Dlg::NotifyStateChange(CQuilvaneButton* object, BOOL bState)
{
    if (m_pWebInterface)
        m_pWebInterface->NotifyStateChange(object, bState);
}
