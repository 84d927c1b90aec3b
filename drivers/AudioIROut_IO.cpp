/*
 * Supplies the CSerial_IO hooks for an output with nothing behind it: parameters are ignored and
 * waits end at once.
 */
#include "drivers/AudioIROut_IO.h"

#include "drivers/IRTiming.h"
#include "platform/LastError.h"

int CAudioIROut_IO::GetTimeBase()
{
    return IRTiming::kTicksPerSecond;
}

BOOL CAudioIROut_IO::ReadPort(PORT_HANDLE, BYTE*, DWORD, DWORD* pRead, DWORD*)
{
    *pRead = 0;
    // Zero bytes with success: an empty read, not an error.
    return true;
}

void CAudioIROut_IO::SetTransmitParams(int, int, int) {}

void CAudioIROut_IO::StartReceive(BOOL) {}

void CAudioIROut_IO::StopReceive() {}

BOOL CAudioIROut_IO::WaitTransmitDone(PORT_HANDLE)
{
    return true;
}

PORT_HANDLE CAudioIROut_IO::OpenPort(const QString&)
{
    SetLastError(0);
    return INVALID_PORT_HANDLE;
}
