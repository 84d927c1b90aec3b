/*
 * Connects a test to the fake USB library through function pointers looked up by name. The library
 * is loaded at first use and shared by the whole process, while each CFakeUsbBus looks up the
 * entries again and calls the library's reset. The methods call through these pointers without
 * checking them, so a test must see IsLoaded return true first.
 */
#include "support/FakeUsbBus.h"

#include "platform/LibUsb.h"

namespace
{

// Never unloaded: QLibrary unloads a library for every instance once one of them unloads it.
CDynamicLibrary& FakeLibrary()
{
    // The initializer runs once, so a load that failed is not tried again by later objects. The
    // object is never deleted, so no destructor runs for it at program exit either.
    static CDynamicLibrary* const library = [] {
        auto* loaded = new CDynamicLibrary;
        loaded->Load(CFakeUsbBus::LibraryPath());
        return loaded;
    }();
    return *library;
}

} // namespace

QString CFakeUsbBus::LibraryPath()
{
    return QStringLiteral(QVN4_FAKE_LIBUSB);
}

void CFakeUsbBus::UseForProgram()
{
    qputenv(CLibUsb::kPathVariable, LibraryPath().toLocal8Bit());
}

CFakeUsbBus::CFakeUsbBus()
{
    CDynamicLibrary& library = FakeLibrary();
    // Leaves every pointer null, which makes IsLoaded false.
    if (!library.IsLoaded())
        return;
    m_pReset = library.Entry<decltype(m_pReset)>("fakeusb_reset");
    m_pRemove = library.Entry<decltype(m_pRemove)>("fakeusb_remove_device");
    m_pEndpoints = library.Entry<decltype(m_pEndpoints)>("fakeusb_set_endpoints");
    m_pQueueIn = library.Entry<decltype(m_pQueueIn)>("fakeusb_queue_in");
    m_pQueueInRepeated = library.Entry<decltype(m_pQueueInRepeated)>("fakeusb_queue_in_repeated");
    m_pKernelDriver = library.Entry<decltype(m_pKernelDriver)>("fakeusb_set_kernel_driver");
    m_pWriteReply = library.Entry<decltype(m_pWriteReply)>("fakeusb_set_write_reply");
    m_pOutCount = library.Entry<decltype(m_pOutCount)>("fakeusb_out_count");
    m_pTakeOut = library.Entry<decltype(m_pTakeOut)>("fakeusb_take_out");
    m_pWaitOut = library.Entry<decltype(m_pWaitOut)>("fakeusb_wait_out");
    m_pFailNext = library.Entry<decltype(m_pFailNext)>("fakeusb_fail_next");
    m_pFindBusses = library.Entry<decltype(m_pFindBusses)>("fakeusb_set_find_busses_result");
    m_pHalt = library.Entry<decltype(m_pHalt)>("fakeusb_halt");
    m_pCalls = library.Entry<decltype(m_pCalls)>("fakeusb_calls");
    m_pOpenHandles = library.Entry<decltype(m_pOpenHandles)>("fakeusb_open_handles");
    m_pTimeScale = library.Entry<decltype(m_pTimeScale)>("fakeusb_set_time_scale");
    if (m_pReset)
        m_pReset();
    // Added last: IsLoaded() is true only when the library was ours.
    m_pAdd = library.Entry<decltype(m_pAdd)>("fakeusb_add_device");
}

CFakeUsbBus::OutFrame CFakeUsbBus::TakeOut(int device)
{
    OutFrame frame;
    QByteArray buffer(4096, '\0');
    const int n = m_pTakeOut(device, &frame.endpoint, &frame.timeoutMs, buffer.data(), int(buffer.size()));
    if (n < 0) {
        // Set again because the call was given the address of this field and may have changed it.
        frame.endpoint = -1;
        return frame;
    }
    // Without the cut, the zero fill of the 4096-byte buffer would pass for frame data.
    buffer.truncate(qMin<int>(n, int(buffer.size())));
    frame.bytes = buffer;
    return frame;
}
