/*
 * Gives each driver operation a do-nothing default, so a driver overrides just what its interface
 * supports, and holds what the working bases share: starting and joining the worker thread, a
 * timed wait and a notice of dropped sends. Lamp messages go from any thread to one registered
 * window, whose pointer a file-wide mutex guards.
 */
#include "drivers/Base_IO.h"

#include "drivers/DongleSlot.h"
#include "platform/MessageLayer.h"
#include "platform/WinError.h"

#include <cstdio>
#include <mutex>
#include <system_error>

CBase_IO::~CBase_IO() = default;

BOOL CBase_IO::OnDeviceChange(UINT, DEV_BROADCAST_HDR*)
{
    return true;
}

DWORD CBase_IO::Open(DONGLE_SLOT*)
{
    return 0;
}

QString CBase_IO::OpenFailure() const
{
    return {};
}

CIRSignal* CBase_IO::GetReceivedSignal()
{
    return nullptr;
}

DWORD CBase_IO::Close()
{
    return 0;
}

CMessageTarget* CBase_IO::SetReceiveWindow(CMessageTarget*)
{
    return nullptr;
}

void CBase_IO::EndLearn() {}

int CBase_IO::StartLearn(CIRSignal*, int)
{
    return 0;
}

int CBase_IO::GetLearnProgress()
{
    return 0;
}

int CBase_IO::GetTimeBase()
{
    return 1;
}

int CBase_IO::GetZoneCount()
{
    return 0;
}

BOOL CBase_IO::IsZoneUsable(int)
{
    return true;
}

int CBase_IO::GetCarrier(int)
{
    return 0;
}

BOOL CBase_IO::GetRepeatPart(CIRSignal*, int*, int*)
{
    return false;
}

void CBase_IO::BeginRepeat(CIRSignal*) {}

void CBase_IO::WaitRepeatGap() {}

int CBase_IO::SendSignal(ISendDevice*, CHoldOwner*, CIRSignal*, BYTE, BYTE, BOOL, int, int, int)
{
    return 0;
}

int CBase_IO::RemoveDevice(ISendDevice*)
{
    return -1;
}

DWORD CBase_IO::LaunchWorker(std::function<void()> main)
{
    try {
        // An earlier worker must have been joined by now: replacing a std::thread that is still
        // joinable ends the program.
        m_pWorker = std::make_unique<std::thread>(std::move(main));
    } catch (const std::system_error&) {
        return ERROR_GEN_FAILURE;
    }
    return 0;
}

bool CBase_IO::JoinWorker()
{
    if (!m_pWorker)
        return false;
    m_pWorker->join();
    // Dropped only after the join, for the same reason; a second call then finds null and returns
    // false.
    m_pWorker.reset();
    return true;
}

namespace
{

std::mutex g_csFlashWindow;
CMessageTarget* g_pFlashWindow = nullptr;

} // namespace

void SetFlashIndicatorWindow(CMessageTarget* pWnd)
{
    std::lock_guard lock(g_csFlashWindow);
    g_pFlashWindow = pWnd;
}

void PostFlashIndicator(int nLamp, int nMs)
{
    std::lock_guard lock(g_csFlashWindow);
    if (g_pFlashWindow)
        PostMessage(g_pFlashWindow, UM_FLASH_INDICATOR, WPARAM(nLamp), LPARAM(nMs));
}

void TellDroppedSends(int nDropped, const DONGLE_SLOT* pSlot)
{
    if (nDropped < 1)
        return;
    std::fprintf(stderr, "Quilvane2: %d queued sends to %s dropped\n", nDropped,
                 pSlot ? qUtf8Printable(pSlot->Port) : "the interface");
    std::fflush(stderr);
}

DWORD WaitMilliseconds(DWORD n, IClock& clock, CWakeEvent* pWake)
{
    const DWORD start = clock.GetTickCount();
    clock.WaitFor(n, pWake);
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, so 32 ms.
    return clock.GetTickCount() - start;
}
