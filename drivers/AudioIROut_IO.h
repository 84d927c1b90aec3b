#pragma once
// The audio IR output (interface type 14). Its port never opens: opening succeeds with status 0 but runs no
// worker, so every send is accepted and dropped and nothing is received. The type can be chosen and kept
// in a slot without any device behind it.
#include "drivers/Serial_IO.h"

class CAudioIROut_IO : public CSerial_IO
{
public:
    // 46080.
    int GetTimeBase() override;

protected:
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    void StartReceive(BOOL bHighBand) override;
    void StopReceive() override;
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override;
    // Last error 0 and the invalid handle.
    PORT_HANDLE OpenPort(const QString& port) override;
};
