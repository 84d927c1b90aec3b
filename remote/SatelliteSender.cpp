/*
 * Connects the satellite master to the main window. The master's status callback lands in Post,
 * which turns it into a window message, and its export callback writes the dialog's configuration
 * to the export path. The send calls are passed straight to the master. Texts handed out by
 * pointer live in this object, so it has to outlast the handling of the posted messages.
 */
#include "remote/SatelliteSender.h"

#include "app/Quilvane2Dlg.h"
#include "panels/MainWindowMessages.h"
#include "platform/MessageLayer.h"
#include "platform/Settings.h"
#include "remote/ExportStream.h"

namespace
{

CSatelliteSettings ProgramSettings()
{
    CSatelliteSettings settings;
    settings.strInterface = g_strSatelliteInterface;
    return settings;
}

} // namespace

CSatelliteSender::CSatelliteSender(CQuilvane2Dlg& dlg, std::optional<CSatelliteSettings> settings)
    : m_dlg(dlg),
      m_pMaster(std::make_unique<CQVN4Master>(
          settings.value_or(ProgramSettings()),
          [this](UINT id, int count, const CQVN4Master::SatelliteInfo* satellite) { Post(id, count, satellite); },
          [&dlg](const QString& path, const std::atomic_bool* pStop, QString* pError) {
              return WriteExportStream(dlg, path, pStop, pError);
          },
          ExportStreamPath()))
{
}

CSatelliteSender::~CSatelliteSender()
{
    m_pMaster.reset(); // its thread posts through this object
}

// The satellite's texts travel as a copy that outlives the send thread's own record.
void CSatelliteSender::Post(UINT id, int count, const CQVN4Master::SatelliteInfo* satellite)
{
    // The message has one value to carry: the count, or with a satellite the address of its texts,
    // and the count is then dropped. A deque growing at its end leaves its elements in place, so
    // addresses posted earlier stay valid.
    LPARAM value = count;
    if (satellite) {
        std::lock_guard lock(m_mutex);
        m_texts.push_back({satellite->m_strName, satellite->m_strId});
        value = reinterpret_cast<LPARAM>(&m_texts.back());
    }
    if (CMessageTarget* target = m_dlg.MessageTarget())
        PostMessage(target, UM_SATELLITE_STATUS, id, value);
}

int CSatelliteSender::StartSend()
{
    return m_pMaster->StartSend();
}

int CSatelliteSender::CancelSend()
{
    return m_pMaster->CancelSend();
}

int CSatelliteSender::WaitSendEnd()
{
    return m_pMaster->WaitSendEnd();
}

void CSatelliteSender::Stop()
{
    m_pMaster->Stop();
}
