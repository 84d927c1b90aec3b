// The main window's side of the satellite send: the command, its status window and the status messages.
#include "app/MainDialogWindow.h"
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "app/SatelliteSender.h"
#include "app/StatusReportDialog.h"
#include "platform/ResString.h"

namespace
{

enum : UINT {
    IDS_SAT_SEND_FAILED = 2336,
    IDS_SAT_FOUND = 2346,
    IDS_SAT_UPDATED = 2347,
    IDS_SAT_SENDING_TO = 2349,
};

} // namespace

void CQuilvane2Dlg::SetSatelliteSenderFactory(std::function<std::unique_ptr<ISatelliteSender>(CQuilvane2Dlg&)> factory)
{
    m_satelliteFactory = std::move(factory);
}

void CQuilvane2Dlg::SendToSatellites()
{
    if (!m_satelliteFactory || m_pSatelliteStatus)
        return;
    if (!m_pSatellite)
        m_pSatellite = m_satelliteFactory(*this);
    ISatelliteSender* sender = m_pSatellite.get();
    m_bSatelliteSendEnded = false;
    m_pSatelliteStatus = new CStatusReportDialog(m_pWnd.get());
    m_pSatelliteStatus->SetCancelCallback([sender] { sender->CancelSend(); });
    if (sender->StartSend() == 0)
        Prompts().RunModal(*m_pSatelliteStatus);
    delete m_pSatelliteStatus.data();
    // A status window ended before the send (the program is closing) must not leave the user-interface thread
    // waiting for a send that waits for it.
    if (m_bSatelliteSendEnded)
        sender->WaitSendEnd();
    else
        sender->Stop();
}

void CQuilvane2Dlg::StopSatelliteSend()
{
    if (m_pSatellite)
        m_pSatellite->Stop();
}

LRESULT CQuilvane2Dlg::OnSatelliteStatus(UINT id, LPARAM value)
{
    if (!m_pSatelliteStatus)
        return -1;
    QString line = LoadResString(id);
    const auto* satellite = reinterpret_cast<const CSatelliteStatusText*>(value);
    switch (id) {
    case IDS_SAT_SEND_FAILED:
        if (satellite)
            line += QStringLiteral(": ") + satellite->strName + QStringLiteral(" - ") + satellite->strId;
        break;
    case IDS_SAT_SENDING_TO:
        if (satellite)
            line += QStringLiteral(" '") + satellite->strName + QStringLiteral("', ID=") + satellite->strId;
        break;
    case IDS_SAT_FOUND:
    case IDS_SAT_UPDATED:
        line += QStringLiteral(": %1").arg(int(value));
        break;
    default:
        break;
    }
    m_pSatelliteStatus->AddLineText(line);
    if (id == IDS_SAT_UPDATED) {
        m_bSatelliteSendEnded = true;
        m_pSatelliteStatus->SetFinished();
    }
    return 0;
}
