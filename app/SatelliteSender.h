#pragma once
// The satellite send as the main window drives it: "Send To Satellite" starts it and shows its status
// messages (UM_SATELLITE_STATUS) in a status window until the user closes that, then waits for its end.
#include "platform/WinTypes.h"

#include <QString>

// The satellite a status message is about (lParam of 2349 and 2336). The sender keeps it as long as itself,
// so that a message still queued when the send has ended never points at freed memory.
struct CSatelliteStatusText {
    QString strName;
    QString strId;
};

class ISatelliteSender
{
public:
    virtual ~ISatelliteSender() = default;
    // Starts the send thread, which posts its status to the main window: 0, or -1 when it cannot start.
    virtual int StartSend() = 0;
    // Posts the cancel's status and turns what is left into match requests: 0, -1 without a send.
    virtual int CancelSend() = 0;
    // Waits for the send thread: 0, -1 when there was none.
    virtual int WaitSendEnd() = 0;
    // Ends every wait of the send at once and joins its thread; for a window that goes away mid-send.
    virtual void Stop() = 0;
};
