#pragma once
// The program's satellite send: the master on the interface of the settings, writing the main window's
// configuration as the export stream and posting its status to the main window.
#include "app/SatelliteSender.h"
#include "remote/SatelliteMaster.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class CQuilvane2Dlg;

class CSatelliteSender : public ISatelliteSender
{
public:
    // settings: the search's interface, ports and waits; the program's own when left out.
    explicit CSatelliteSender(CQuilvane2Dlg& dlg, std::optional<CSatelliteSettings> settings = std::nullopt);
    ~CSatelliteSender() override;

    int StartSend() override;
    int CancelSend() override;
    int WaitSendEnd() override;
    void Stop() override;

private:
    void Post(UINT id, int count, const CQVN4Master::SatelliteInfo* satellite);

    CQuilvane2Dlg& m_dlg;
    std::mutex m_mutex;
    std::deque<CSatelliteStatusText> m_texts; // every one posted, for as long as the sender lives
    std::unique_ptr<CQVN4Master> m_pMaster;
};
