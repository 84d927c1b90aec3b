#pragma once
// The test's handle on the fake libusb 0.1 library: it loads the same file the code under test loads (so both
// see one bus) and scripts it. Making one empties the bus. The library stays loaded once loaded: unloading it
// would unload it under the program's copy too.
#include "platform/DynamicLibrary.h"
#include "support/fakeusb/FakeLibUsbControl.h"

#include <QByteArray>
#include <QString>

class CFakeUsbBus
{
public:
    // The fake library's file, for CLibUsb or for $QVN4_LIBUSB.
    static QString LibraryPath();
    // Points the program's own copy (TheLibUsb) at the fake; call before its first use.
    static void UseForProgram();

    CFakeUsbBus();
    bool IsLoaded() const { return m_pAdd != nullptr; }

    struct OutFrame {
        int endpoint = -1;
        int timeoutMs = 0;
        QByteArray bytes;
    };

    int AddDevice(quint16 vendor, quint16 product) { return m_pAdd(vendor, product); }
    void RemoveDevice(int device) { m_pRemove(device); }
    void SetEndpoints(int device, int in, int out) { m_pEndpoints(device, in, out); }
    void QueueIn(int device, int endpoint, const QByteArray& frame)
    {
        m_pQueueIn(device, endpoint, frame.constData(), int(frame.size()));
    }
    void QueueInRepeated(int device, int endpoint, const QByteArray& frame, int count)
    {
        m_pQueueInRepeated(device, endpoint, frame.constData(), int(frame.size()), count);
    }
    void SetWriteReply(int device, const QByteArray& frame)
    {
        m_pWriteReply(device, frame.constData(), int(frame.size()));
    }
    void SetKernelDriver(int device, bool bound) { m_pKernelDriver(device, bound ? 1 : 0); }
    int OutCount(int device) { return m_pOutCount(device); }
    // The oldest OUT frame (endpoint -1 when there is none).
    OutFrame TakeOut(int device);
    // Waits (at most a long guard time) until count OUT frames are recorded.
    bool WaitOut(int device, int count, int waitMs = 10000) { return m_pWaitOut(device, count, waitMs) != 0; }
    void FailNext(int device, FAKEUSB_OP op, int result) { m_pFailNext(device, op, result); }
    void SetFindBussesResult(int result) { m_pFindBusses(result); }
    void Halt(int device, int endpoint) { m_pHalt(device, endpoint); }
    int Calls(int device, FAKEUSB_OP op) { return m_pCalls(device, op); }
    int OpenHandles(int device) { return m_pOpenHandles(device); }
    void SetTimeScale(int percent) { m_pTimeScale(percent); }
    void Reset() { m_pReset(); }

private:
    decltype(&fakeusb_reset) m_pReset = nullptr;
    decltype(&fakeusb_add_device) m_pAdd = nullptr;
    decltype(&fakeusb_remove_device) m_pRemove = nullptr;
    decltype(&fakeusb_set_endpoints) m_pEndpoints = nullptr;
    decltype(&fakeusb_queue_in) m_pQueueIn = nullptr;
    decltype(&fakeusb_queue_in_repeated) m_pQueueInRepeated = nullptr;
    decltype(&fakeusb_set_kernel_driver) m_pKernelDriver = nullptr;
    decltype(&fakeusb_set_write_reply) m_pWriteReply = nullptr;
    decltype(&fakeusb_out_count) m_pOutCount = nullptr;
    decltype(&fakeusb_take_out) m_pTakeOut = nullptr;
    decltype(&fakeusb_wait_out) m_pWaitOut = nullptr;
    decltype(&fakeusb_fail_next) m_pFailNext = nullptr;
    decltype(&fakeusb_set_find_busses_result) m_pFindBusses = nullptr;
    decltype(&fakeusb_halt) m_pHalt = nullptr;
    decltype(&fakeusb_calls) m_pCalls = nullptr;
    decltype(&fakeusb_open_handles) m_pOpenHandles = nullptr;
    decltype(&fakeusb_set_time_scale) m_pTimeScale = nullptr;
};
