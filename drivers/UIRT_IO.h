#pragma once
// The driver of a USB-UIRT (interface type 6) or an ADS IR Blaster (type 8) through the vendor library,
// loaded by its name from the system's library paths when the driver opens. Signals go to the library as
// Pronto text; received codes arrive as 12 hexadecimal characters on the library's thread and become 6-byte
// codes of the device's own; learning runs the library's learn call on a thread of the driver's. The serial
// worker runs unchanged, with the library's device handle in the place of its port.
#include "drivers/Serial_IO.h"
#include "drivers/UirtApi.h"
#include "platform/DynamicLibrary.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CUIRT_IO : public CSerial_IO
{
public:
    static constexpr const char* kLibraryName = "libuuirtdrv.so";

    // library: the file to load; a bare name is searched for in the system's library paths only.
    explicit CUIRT_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr,
                      const QString& library = QString::fromLatin1(kLibraryName));
    ~CUIRT_IO() override;

    // Stops the worker and learning, closes the device and the transmit event.
    DWORD Close() override;
    // Ends learning before the captured Pronto text is decoded.
    void EndLearn() override;
    // 4145146 ticks a second: Pronto units.
    int GetTimeBase() override;
    // The repeat part three times when the signal has one (after 10 ms), else the whole signal once (after
    // 100 ms).
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;
    void BeginRepeat(CIRSignal* pSig) override;
    void WaitRepeatGap() override;

    // The device name the slot opens: "ADS IR Blaster" for type 8, else "USB-UIRT"; a port text of one
    // character from 2 to 8 adds "-" and that character.
    static QByteArray DeviceName(DWORD type, const QString& port);

protected:
    // Up to five tries of the library's transmit, with the zone prefix and the repeat count.
    BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n) override;
    // Learning: reports the bytes as read (the library wrote them). Otherwise the received code as 6 bytes.
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    // Learning: the progress gained since the last call, scaled to the capture. Otherwise 6 while a whole
    // received code waits.
    DWORD GetBytesWaiting(PORT_HANDLE hPort) override;
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    void StartReceive(BOOL bHighBand) override;
    void StopReceive() override;
    // Waits up to 500 ms for the transmission's end. TRUE.
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override;
    void OnCaptureGap(int nFFRun) override;
    // Four attempts, 2 s apart. INVALID_PORT_HANDLE with IOSTATUS_PORT_OPEN_FAILED (no library, or one without
    // the entries used), IOSTATUS_NOT_RECOGNIZED (library older than 0x100) or IOSTATUS_INIT_FAILED (no
    // such device).
    PORT_HANDLE OpenPort(const QString& port) override;

private:
    struct ENTRIES {
        uirt::PFN_UUIRTGetDrvInfo getDrvInfo = nullptr;
        uirt::PFN_UUIRTOpenEx openEx = nullptr;
        uirt::PFN_UUIRTClose close = nullptr;
        uirt::PFN_UUIRTSetUUIRTConfig setConfig = nullptr;
        uirt::PFN_UUIRTSetReceiveCallback setReceiveCallback = nullptr;
        uirt::PFN_UUIRTTransmitIR transmit = nullptr;
        uirt::PFN_UUIRTLearnIR learn = nullptr;
    };

    PORT_HANDLE OpenOnce(const QString& port);
    bool BindEntries();
    void StopLearnThread();
    void CloseDevice();
    static void OnReceived(char* code, void* self);
    static void OnLearnProgress(unsigned int progress, unsigned int, unsigned long, void* self);

    QString m_strLibrary;
    std::unique_ptr<CDynamicLibrary> m_pLibrary;
    ENTRIES m_entries;
    uirt::HUIRT m_hDevice = uirt::kUirtInvalidHandle;
    int m_nTransmitDone = -1; // eventfd
    DWORD m_nRepeatGap = 40;
    int m_nTxRepeat = 0;
    int m_nTxZone = 0;

    std::mutex m_csCode; // the received code, written on the library's thread
    QByteArray m_code;

    std::mutex m_csLearn; // stopping the learn thread
    std::unique_ptr<std::thread> m_pLearnThread;
    std::atomic<int> m_bAbortLearn{0};
    std::atomic<unsigned> m_nProgress{0};
    unsigned m_nProgressTaken = 0;
};
