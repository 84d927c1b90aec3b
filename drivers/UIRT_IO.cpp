/*
 * Puts a vendor library in the place of a serial port: the port handles passed in are ignored and
 * m_hDevice is used. Received codes come through a callback into m_code, which ReadPort empties. A
 * learn runs on its own thread and writes straight into the capture buffer, while GetBytesWaiting
 * turns its progress into byte counts. StartReceive chooses between the two by m_nState. The learn
 * thread must be joined before the captured text is measured or the device is closed.
 */
#include "drivers/UIRT_IO.h"

#include "drivers/DongleSlot.h"
#include "drivers/DongleTypes.h"
#include "drivers/IRSignal.h"
#include "platform/LastError.h"
#include "platform/ProcessPriority.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{

constexpr int kTimeBase = 4145146;
constexpr unsigned kMinLibraryVersion = 0x100;
constexpr int kOpenAttempts = 4;
constexpr DWORD kOpenGapMs = 2000;
constexpr int kTransmitTries = 5;
constexpr DWORD kTransmitRetryMs = 100;
constexpr int kTransmitDoneMs = 500;
constexpr std::uint32_t kUirtConfig = 2;
constexpr qsizetype kCodeChars = 12;
constexpr DWORD kCodeBytes = 6;
constexpr unsigned kLearnReturned = 111;
constexpr unsigned kLearnDone = 100;
constexpr int kProgressScale = 5900; // capture bytes for a whole learn

// A hex digit as the device writes it; -1 for a character that ends the code.
int HexDigit(char c)
{
    if (c < '0')
        return -1;
    // 'A' gives (65 - 7) % 16 = 10, and 'a' the same, as it lies 32 higher.
    return c >= 'A' ? (c - 7) % 16 : (c - '0') % 16;
}

} // namespace

CUIRT_IO::CUIRT_IO(IClock& clock, ITimerService* pTimers, const QString& library)
    : CSerial_IO(clock, pTimers), m_strLibrary(library)
{
}

CUIRT_IO::~CUIRT_IO()
{
    // The worker calls this driver's operations: it must stop while they still exist.
    Close();
}

DWORD CUIRT_IO::Close()
{
    const DWORD result = CSerial_IO::Close();
    StopLearnThread();
    CloseDevice();
    return result;
}

void CUIRT_IO::CloseDevice()
{
    if (m_hDevice != uirt::kUirtInvalidHandle && m_entries.close)
        m_entries.close(m_hDevice);
    m_hDevice = uirt::kUirtInvalidHandle;
    if (m_nTransmitDone >= 0)
        ::close(m_nTransmitDone);
    m_nTransmitDone = -1;
}

void CUIRT_IO::EndLearn()
{
    StopReceive();
    {
        std::lock_guard lock(m_csReceive);
        // The library wrote the whole text, however little of it the progress reports counted: a learn that
        // ends between two polls counts nothing.
        const int text = int(qstrnlen(reinterpret_cast<const char*>(m_abCapture.data()), m_abCapture.size()));
        m_nCaptured = std::max(m_nCaptured, text);
    }
    CSerial_IO::EndLearn();
}

int CUIRT_IO::GetTimeBase()
{
    return kTimeBase;
}

BOOL CUIRT_IO::GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment)
{
    const bool bRepeatPart = pSig->HasRepeatPart();
    *pSegment = -3;
    *pRepeat = bRepeatPart ? 3 : 1;
    WaitMilliseconds(bRepeatPart ? 10 : 100, m_clock);
    return true;
}

void CUIRT_IO::BeginRepeat(CIRSignal* pSig)
{
    m_nRepeatGap = pSig->HasRepeatPart() ? 10 : 40;
}

void CUIRT_IO::WaitRepeatGap()
{
    WaitMilliseconds(m_nRepeatGap, m_clock);
}

QByteArray CUIRT_IO::DeviceName(DWORD type, const QString& port)
{
    QByteArray name = type == DWORD(DTYPE_ADS) ? "ADS IR Blaster" : "USB-UIRT";
    // Port "3" gives "USB-UIRT-3"; "1", an empty text or a longer one leaves the plain name.
    if (port.size() == 1 && port[0] >= u'2' && port[0] <= u'8')
        name += '-' + port.toLatin1();
    return name;
}

BOOL CUIRT_IO::Transmit(PORT_HANDLE, const BYTE* p, DWORD n)
{
    if (m_hDevice == uirt::kUirtInvalidHandle)
        return false;
    QByteArray text(reinterpret_cast<const char*>(p), qsizetype(n));
    text.truncate(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    // A code without a once-part plays its repeat part at least once.
    const int repeat = m_nTxRepeat + (m_nTxRepeat == 0 && text.mid(10, 4) == "0000" ? 1 : 0);
    // The prefix goes on after the repeat test, which looks for the once-part's length at
    // characters 10 to 13, the third Pronto word. Zone 2 gives "Z2".
    if (m_nTxZone > 0)
        text.prepend(QByteArray("Z") + char('0' + (m_nTxZone & 3)));
    int result = 0;
    for (int k = 0; k < kTransmitTries; ++k) {
        // Clears an end signalled by an earlier transmission, which would cut the next
        // WaitTransmitDone short. The event is non-blocking, so the read returns at once when
        // nothing is set.
        eventfd_t drained = 0;
        ::eventfd_read(m_nTransmitDone, &drained); // reset
        result = m_entries.transmit(m_hDevice, text.data(), uirt::kFormatPronto, repeat, 0, m_nTransmitDone, nullptr,
                                    nullptr);
        if (result)
            break;
        WaitMilliseconds(kTransmitRetryMs, m_clock);
    }
    return result != 0;
}

BOOL CUIRT_IO::ReadPort(PORT_HANDLE, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun)
{
    *pRead = 0;
    if (m_nState == STATE_LEARN) {
        *pRead = n;
        return true;
    }
    if (n < kCodeBytes)
        return false;
    std::lock_guard lock(m_csCode);
    const QByteArray code = std::exchange(m_code, QByteArray());
    // Handing over a code sets the counter to 1. Until the caller clears it, each read only counts
    // up and returns no bytes, and a code taken meanwhile is dropped.
    if (*pFFRun != 0) {
        ++*pFFRun;
        return true;
    }
    BYTE bytes[kCodeBytes] = {};
    qsizetype k = 0;
    for (; k < qMin(code.size(), kCodeChars); ++k) {
        const int digit = HexDigit(code[k]);
        if (digit < 0)
            break;
        bytes[k / 2] = BYTE(bytes[k / 2] << 4 | digit);
    }
    if (k == kCodeChars) {
        std::copy_n(bytes, kCodeBytes, p);
        *pRead = kCodeBytes;
        *pFFRun = 1;
    }
    return true;
}

DWORD CUIRT_IO::GetBytesWaiting(PORT_HANDLE)
{
    if (m_nState == STATE_LEARN) {
        const unsigned progress = m_nProgress;
        // A step from 10 to 25 counts as 15 * 5900 / 100 = 885 bytes; a value that falls counts as
        // 0 instead of wrapping round.
        const unsigned gained = progress > m_nProgressTaken ? progress - m_nProgressTaken : 0;
        m_nProgressTaken = progress;
        return DWORD(gained * kProgressScale / 100);
    }
    std::lock_guard lock(m_csCode);
    return m_code.size() == kCodeChars ? kCodeBytes : 0;
}

void CUIRT_IO::SetTransmitParams(int, int nRepeat, int nZone)
{
    m_nTxRepeat = nRepeat;
    const int zones = m_pSlot && m_pSlot->Type < DWORD(kDongleTypeCount) ? g_aDongleTypes[m_pSlot->Type].nZones : 0;
    // A zone the type lacks becomes 0, which sends without a prefix; with no slot or an unknown
    // type that holds for every zone above 0.
    m_nTxZone = nZone <= zones ? nZone : 0;
}

void CUIRT_IO::StartReceive(BOOL)
{
    // Called before m_csLearn is taken, because StopLearnThread locks the same mutex, which is not
    // recursive.
    StopReceive();
    if (m_hDevice == uirt::kUirtInvalidHandle)
        return;
    if (m_nState != STATE_LEARN) {
        m_entries.setReceiveCallback(m_hDevice, &CUIRT_IO::OnReceived, this);
        return;
    }
    std::lock_guard lock(m_csLearn);
    // A flag left at 1 by the last stop would abort the new learn, and old bytes in the buffer
    // could lengthen the measured text.
    m_bAbortLearn = 0;
    m_nProgress = 0;
    m_nProgressTaken = 0;
    m_abCapture.fill(0);
    m_pLearnThread = std::make_unique<std::thread>([this] {
        RaiseThreadPriority();
        m_entries.learn(m_hDevice, uirt::kFormatPronto, reinterpret_cast<char*>(m_abCapture.data()),
                        &CUIRT_IO::OnLearnProgress, this, reinterpret_cast<int*>(&m_bAbortLearn), 0, nullptr, nullptr);
        // Set whether the learn finished or was aborted. It exceeds each value the callback
        // stores, so the next poll sees a gain even if no progress was reported.
        m_nProgress = kLearnReturned;
    });
}

void CUIRT_IO::StopReceive()
{
    StopLearnThread();
    std::lock_guard lock(m_csCode);
    m_code.clear();
}

void CUIRT_IO::StopLearnThread()
{
    std::lock_guard lock(m_csLearn);
    if (!m_pLearnThread)
        return;
    m_bAbortLearn = 1;
    // Joining under the lock works because the learn thread never takes m_csLearn; a second caller
    // waits and then finds no thread.
    m_pLearnThread->join();
    m_pLearnThread.reset();
}

BOOL CUIRT_IO::WaitTransmitDone(PORT_HANDLE)
{
    // The transmission's end and the timeout are not told apart. poll skips a negative descriptor,
    // so without an event this waits out the 500 ms.
    pollfd done{m_nTransmitDone, POLLIN, 0};
    ::poll(&done, 1, kTransmitDoneMs);
    return true;
}

void CUIRT_IO::OnCaptureGap(int) {}

PORT_HANDLE CUIRT_IO::OpenPort(const QString& port)
{
    return OpenInAttempts(kOpenAttempts, kOpenGapMs, [&] { return OpenOnce(port); });
}

PORT_HANDLE CUIRT_IO::OpenOnce(const QString& port)
{
    // A retry must not leave the handle and event of an earlier attempt open.
    CloseDevice();
    if (!BindEntries()) {
        SetLastError(IOSTATUS_PORT_OPEN_FAILED);
        return INVALID_PORT_HANDLE;
    }
    unsigned version = 0;
    if (!m_entries.getDrvInfo(&version) || version < kMinLibraryVersion) {
        SetLastError(IOSTATUS_NOT_RECOGNIZED);
        return INVALID_PORT_HANDLE;
    }
    const DWORD type = m_pSlot ? m_pSlot->Type : DWORD(DTYPE_UIRT);
    QByteArray name = DeviceName(type, port);
    m_hDevice = m_entries.openEx(name.data(), 0, nullptr, nullptr);
    // Null and the invalid value both mean failure; storing just one of them lets the other
    // methods test for that alone.
    if (m_hDevice == uirt::kUirtInvalidHandle || !m_hDevice) {
        m_hDevice = uirt::kUirtInvalidHandle;
        SetLastError(IOSTATUS_INIT_FAILED);
        return INVALID_PORT_HANDLE;
    }
    m_nTransmitDone = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (type == DWORD(DTYPE_UIRT))
        m_entries.setConfig(m_hDevice, kUirtConfig);
    return reinterpret_cast<PORT_HANDLE>(m_hDevice);
}

bool CUIRT_IO::BindEntries()
{
    if (!m_pLibrary) {
        m_pLibrary = std::make_unique<CDynamicLibrary>();
        // A bare name is found only where the system looks for libraries, never in the current folder.
        m_pLibrary->Load(m_strLibrary);
    }
    CDynamicLibrary& lib = *m_pLibrary;
    m_entries = {lib.Entry<uirt::PFN_UUIRTGetDrvInfo>("UUIRTGetDrvInfo"),
                 lib.Entry<uirt::PFN_UUIRTOpenEx>("UUIRTOpenEx"),
                 lib.Entry<uirt::PFN_UUIRTClose>("UUIRTClose"),
                 lib.Entry<uirt::PFN_UUIRTSetUUIRTConfig>("UUIRTSetUUIRTConfig"),
                 lib.Entry<uirt::PFN_UUIRTSetReceiveCallback>("UUIRTSetReceiveCallback"),
                 lib.Entry<uirt::PFN_UUIRTTransmitIR>("UUIRTTransmitIR"),
                 lib.Entry<uirt::PFN_UUIRTLearnIR>("UUIRTLearnIR")};
    const ENTRIES& e = m_entries;
    // Every entry the driver calls must be there: none is called unchecked.
    return e.getDrvInfo && e.openEx && e.close && e.setConfig && e.setReceiveCallback && e.transmit && e.learn;
}

void CUIRT_IO::OnReceived(char* code, void* self)
{
    auto* driver = static_cast<CUIRT_IO*>(self);
    std::lock_guard lock(driver->m_csCode);
    // Reads at most 13 characters of the library's text and keeps 12; a code not yet taken is
    // replaced by the newer one.
    driver->m_code = QByteArray(code, qstrnlen(code, kCodeChars + 1)).left(kCodeChars);
}

void CUIRT_IO::OnLearnProgress(unsigned int progress, unsigned int, unsigned long, void* self)
{
    // Reports of 100 and more are left out, so only the learn thread, once the library's call has
    // returned, marks the end.
    if (progress < kLearnDone)
        static_cast<CUIRT_IO*>(self)->m_nProgress = progress;
}
