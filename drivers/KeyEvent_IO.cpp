/*
 * Carries out key requests one at a time on a worker thread: callers put copies into a ring, and
 * the worker takes them in order, finds or starts the target program's window, then plays keys
 * into it or records keys from it. The ring, the current request and the recording stop flag are
 * guarded by m_csRing; searching and key sending run without that lock, so callers are not held up
 * meanwhile. m_workEvent wakes the worker, and m_currentDone tells a waiting caller that a request
 * was released. Stop and ForgetNotifyTarget set flags that the worker's waits check, so a long
 * request ends early.
 */
#include "drivers/KeyEvent_IO.h"

#include "platform/DynamicLibrary.h"
#include "platform/MessageLayer.h"
#include "platform/Settings.h"
#include "platform/KeySyms.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>

namespace
{

constexpr quint32 kKeyAlt = 0x100;
constexpr quint32 kKeyCtrl = 0x200;
constexpr quint32 kKeyShift = 0x400;
constexpr quint32 kKeyExtendedFlag = 0x01000000; // bit 24: the 0xE0 prefix in the recorded flags
constexpr DWORD kPausePieceMs = 10;
constexpr DWORD kReactivateMs = 250;
constexpr auto kProcessPoll = std::chrono::milliseconds(100);

// The modifiers in the order they go down, and up again.
constexpr std::pair<quint32, unsigned> kModifiers[] = {
    {kKeyAlt, WinKey::kMenu}, {kKeyCtrl, WinKey::kControl}, {kKeyShift, WinKey::kShift}};

void PostRecordedKey(void* notify, unsigned int virtualKey, long keyData)
{
    if (notify)
        PostMessage(static_cast<CMessageTarget*>(notify), UM_KEY_RECORDED, WPARAM(virtualKey), LPARAM(keyData));
}

QString ResolvedPath(const QString& path)
{
    // canonicalFilePath is empty for a file that does not exist, so the path is then only cleaned,
    // without following links.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

bool IsSameProgram(const QString& windowExe, const QString& wantedExe)
{
    // The kernel names a program that was replaced on disk (an update) this way.
    static const QString kDeleted = QStringLiteral(" (deleted)");
    // An unknown program matches nothing, not even another unknown one.
    if (windowExe.isEmpty() || wantedExe.isEmpty())
        return false;
    QString running = windowExe;
    // The suffix is cut only when no file really has that name: "/opt/tool (deleted)" becomes
    // "/opt/tool" unless a file "/opt/tool (deleted)" exists.
    if (running.endsWith(kDeleted) && !QFileInfo::exists(running))
        running.chop(kDeleted.size());
    running = QDir::cleanPath(running);
    // The window's path is already resolved, so only the wanted one may still be a link; either
    // form of it counts as a match.
    return running == QDir::cleanPath(wantedExe) || running == ResolvedPath(wantedExe);
}

int FindKeyTarget(const std::vector<KeyWindow>& windows, const QString& exePath, const QString& titleBar,
                  const std::function<QStringList(quint64)>& childTitles)
{
    for (size_t i = 0; i < windows.size(); ++i) {
        const KeyWindow& window = windows[i];
        if (!IsSameProgram(window.exePath, exePath))
            continue;
        if (titleBar.isEmpty() || window.title.contains(titleBar, Qt::CaseInsensitive))
            return int(i);
        // Child titles are asked for only when the program matches and its own title does not,
        // which spares the desktop a query for the other windows.
        const QStringList children = childTitles ? childTitles(window.id) : QStringList();
        if (std::any_of(children.begin(), children.end(),
                        [&](const QString& text) { return text.contains(titleBar, Qt::CaseInsensitive); }))
            return int(i);
    }
    return -1;
}

CKeyEvent_IO::CKeyEvent_IO(std::unique_ptr<IKeyDesktop> desktop, IClock& clock)
    : m_pDesktop(desktop ? std::move(desktop) : CreateX11KeyDesktop()), m_clock(clock)
{
}

CKeyEvent_IO::~CKeyEvent_IO()
{
    // A std::thread that is destroyed while still joinable terminates the program, so the worker
    // is joined here at the latest.
    Stop();
}

int CKeyEvent_IO::Stop()
{
    {
        // The flags change under the lock: otherwise the worker could test them, miss the
        // notification and then sleep on, and the join below would never return. Must not be
        // called on the worker, which cannot join itself.
        std::lock_guard lock(m_csRing);
        m_bStop = true;
        m_bStopRecording = true;
    }
    m_workEvent.notify_all();
    if (m_pWorker) {
        m_pWorker->join();
        m_pWorker.reset();
    }
    m_bRunning = false;
    return 0;
}

int CKeyEvent_IO::Init(CDynamicLibrary* pKeyRecorder)
{
    // Without a loaded library the entries stay as they were; playing needs none, and RecordKeys
    // returns at once when they are null.
    if (pKeyRecorder && pKeyRecorder->IsLoaded())
        SetKeyRecorder(pKeyRecorder->Entry<RecordKeyEventsFn>("RecordKeyEvents"),
                       pKeyRecorder->Entry<StopRecordKeyEventsFn>("StopRecordKeyEvents"), pKeyRecorder);
    return Start();
}

int CKeyEvent_IO::Start()
{
    // The old worker must be gone before the ring and the flags are reset, as clearing m_bStop
    // under a running worker could keep it alive.
    if (m_pWorker)
        Stop();
    {
        std::lock_guard lock(m_csRing);
        for (auto& slot : m_apRequests)
            slot.reset();
        m_nWrite = m_nRead = 0;
        m_bStop = false;
        m_bStopRecording = false;
        m_bRunning = true;
    }
    m_pWorker = std::make_unique<std::thread>([this] { WorkerThread(); });
    return 0;
}

void CKeyEvent_IO::SetKeyRecorder(RecordKeyEventsFn record, StopRecordKeyEventsFn stop, void* module)
{
    // The worker reads these three without the lock, so they should change only while no recording
    // can be running.
    m_pfnRecordKeyEvents = record;
    m_pfnStopRecordKeyEvents = stop;
    m_pRecorderModule = module;
}

int CKeyEvent_IO::QueueKeyAction(const KEY_ACTION* request, BOOL bWait)
{
    if (!request || request->m_strProgram.isEmpty())
        return 0;
    auto copy = std::make_unique<KEY_ACTION>(*request);
    for (;;) {
        {
            std::lock_guard lock(m_csRing);
            // An occupied write slot means that the ring is full, since slots are filled and
            // emptied in the same order; no separate count is kept. The copy is moved only on
            // success, so a retry still has it.
            if (!m_apRequests[m_nWrite]) {
                m_apRequests[m_nWrite] = std::move(copy);
                m_nWrite = (m_nWrite + 1) % kRingSize;
                m_workEvent.notify_all();
                return 0;
            }
        }
        // Waiting makes sense only while a worker empties the ring.
        if (!bWait || !m_bRunning || m_bStop)
            return 1;
        // At least 1 ms, so that a g_nMinSleep of 0 does not turn the retry into a busy loop. The
        // lock is free during the sleep, which lets the worker empty a slot.
        m_clock.Sleep(DWORD(std::max(1, g_nMinSleep)));
    }
}

void CKeyEvent_IO::WakeWorker()
{
    std::lock_guard lock(m_csRing);
    // Only a recording that is running or queued is ended: a late press must not end the next one at once.
    bool recording = m_pCurrent && m_pCurrent->m_nMode == KEYMODE_RECORD;
    for (const auto& slot : m_apRequests)
        recording = recording || (slot && slot->m_nMode == KEYMODE_RECORD);
    if (recording) {
        // Set under the lock that RecordKeys holds while testing it, so the wake-up cannot be
        // lost.
        m_bStopRecording = true;
        m_workEvent.notify_all();
    }
}

bool CKeyEvent_IO::IsIdle()
{
    std::lock_guard lock(m_csRing);
    // The read slot alone tells whether the ring is empty. The worker moves a request from its
    // slot to m_pCurrent within one locked section, so it is never seen in neither place.
    return !m_pCurrent && !m_apRequests[m_nRead];
}

void CKeyEvent_IO::ForgetNotifyTarget(CMessageTarget* target)
{
    if (!target)
        return;
    std::unique_lock lock(m_csRing);
    // A withdrawn request stays in its slot, so the ring keeps its order, but does nothing.
    for (auto& slot : m_apRequests) {
        if (slot && slot->m_hNotifyWnd == target) {
            // Without a notify window Carry posts nothing, and without an executable path it
            // neither searches for nor starts the program.
            slot->m_hNotifyWnd = nullptr;
            slot->m_strExePath.clear();
        }
    }
    if (m_pCurrent && m_pCurrent->m_hNotifyWnd == target) {
        m_bCancel = true;
        m_workEvent.notify_all();
        // Returns once the worker has released the request, after its last post. Called on the
        // worker itself, this would wait forever.
        m_currentDone.wait(lock, [&] { return !m_pCurrent || m_pCurrent->m_hNotifyWnd != target; });
    }
}

void CKeyEvent_IO::WorkerThread()
{
    for (;;) {
        {
            std::unique_lock lock(m_csRing);
            m_workEvent.wait(lock, [&] { return m_bStop || m_apRequests[m_nRead] != nullptr; });
            if (m_bStop)
                break;
            m_pCurrent = std::move(m_apRequests[m_nRead]);
            m_nRead = (m_nRead + 1) % kRingSize;
            // Cleared in the same locked section that takes the request, so a cancel meant for
            // this request cannot be wiped out and one meant for the previous request does not
            // carry over.
            m_bCancel = false;
        }
        // Read without the lock: only the worker replaces or resets m_pCurrent, and it does so
        // under the lock because other threads look at it.
        Carry(*m_pCurrent);
        {
            std::lock_guard lock(m_csRing);
            m_pCurrent.reset();
        }
        m_currentDone.notify_all();
    }
}

void CKeyEvent_IO::Carry(const KEY_ACTION& request)
{
    m_hTarget = KeyWindow();
    bool found = false;
    if (!request.m_strExePath.isEmpty()) {
        // One search at first; only after a start does the limit rise to m_waits.tries. With the
        // defaults that makes 5 searches with 4 pauses of 1000 ms between them, about 4 s.
        int tries = 1;
        for (int i = 0; i < tries && !IsCancelled(); ++i) {
            if (i > 0 && !Pause(m_waits.retryMs))
                break;
            found = FindTarget(request);
            if (found)
                break;
            // Also reached when the program runs but no window of it has the wanted title. The
            // test on i keeps it to one start per request.
            if (i == 0 && !request.m_strProgram.isEmpty()) {
                StartProgram(request);
                tries = m_waits.tries;
            }
        }
    }
    if (found && !IsCancelled()) {
        m_pDesktop->Activate(m_hTarget.id);
        if (request.m_nMode == KEYMODE_RECORD)
            RecordKeys(request);
        else
            PlayKeys(request);
    }
    // Posted even when no window was found or no recorder is bound, so the receiver always learns
    // that its request is over.
    if (request.m_nMode == KEYMODE_RECORD && request.m_hNotifyWnd)
        PostMessage(request.m_hNotifyWnd, UM_KEY_RECORDING_DONE, 0, 0);
}

bool CKeyEvent_IO::FindTarget(const KEY_ACTION& request)
{
    const std::vector<KeyWindow> windows = m_pDesktop->ListWindows();
    const int found = FindKeyTarget(windows, request.m_strExePath, request.m_strTitleBar,
                                    [this](quint64 window) { return m_pDesktop->ChildTitles(window); });
    if (found < 0)
        return false;
    m_hTarget = windows[size_t(found)];
    return true;
}

// As the desktop opens a file: a program runs with the arguments, a document is handed to its program.
void CKeyEvent_IO::StartProgram(const KEY_ACTION& request)
{
    const QString& program = request.m_strProgram;
    // An absolute program path is kept as it is; a relative one is taken from the working
    // directory.
    const QFileInfo file(QDir(request.m_strDirectory).absoluteFilePath(program));
    QString executable;
    QStringList arguments = QProcess::splitCommand(request.m_strArguments);
    if (file.isFile() && file.isExecutable()) {
        executable = file.absoluteFilePath();
    } else if (!program.contains(QLatin1Char('/'))) {
        // Only a bare name is looked up in the search path; one with a slash names a definite
        // file.
        executable = QStandardPaths::findExecutable(program);
    }
    if (executable.isEmpty() && file.isFile()) {
        const QFileInfo opener(request.m_strExePath);
        if (opener.isFile() && opener.isExecutable()) {
            executable = opener.absoluteFilePath();
            // The document replaces the stored arguments, which are not passed to the opener.
            arguments = QStringList{file.absoluteFilePath()};
        }
    }
    if (!executable.isEmpty())
        m_pDesktop->StartProgram(executable, arguments, request.m_strDirectory);
}

void CKeyEvent_IO::PlayKeys(const KEY_ACTION& request)
{
    for (const quint32 word : request.m_adwKeys) {
        // Keys go only to the target: when it does not hold the focus, the rest is dropped.
        if (!WaitForFocus())
            return;
        const unsigned virtualKey = word & 0xFF;
        // For example, the word 0x0153022E gives virtual key 0x2E, scan code 0x53 with
        // WinKey::kExtended, and Ctrl held down.
        const unsigned scanCode = ((word >> 16) & 0xFF) | ((word & kKeyExtendedFlag) ? WinKey::kExtended : 0);
        for (const auto& [bit, modifier] : kModifiers)
            if (word & bit)
                PressKey(modifier, 0, true);
        PressKey(virtualKey, scanCode, true);
        // The result is ignored: a cancel cuts the hold short, but the key and its modifiers must
        // still go up, or they would stay pressed on the desktop.
        Pause(m_waits.holdMs);
        PressKey(virtualKey, scanCode, false);
        for (const auto& [bit, modifier] : kModifiers)
            if (word & bit)
                PressKey(modifier, 0, false);
    }
}

void CKeyEvent_IO::PressKey(unsigned virtualKey, unsigned scanCode, bool down)
{
    m_pDesktop->SendKey(virtualKey, scanCode, down);
}

bool CKeyEvent_IO::WaitForFocus()
{
    const DWORD start = m_clock.GetTickCount();
    DWORD lastActivate = 0;
    for (;;) {
        if (m_pDesktop->HasFocus(m_hTarget.id))
            return true;
        // The unsigned difference stays right when the tick count wraps around.
        const DWORD elapsed = m_clock.GetTickCount() - start;
        if (elapsed >= m_waits.idleLimitMs || IsCancelled())
            return false;
        // A window that has only just been mapped may have refused the first request.
        if (elapsed - lastActivate >= kReactivateMs) {
            lastActivate = elapsed;
            m_pDesktop->Activate(m_hTarget.id);
        }
        if (!Pause(kPausePieceMs))
            return false;
    }
}

void CKeyEvent_IO::RecordKeys(const KEY_ACTION& request)
{
    if (!HasKeyRecorder())
        return;
    // An empty watcher means that the process cannot be watched; nothing is recorded then, as its
    // end would go unnoticed.
    const std::function<bool()> running = m_pDesktop->WatchProcess(m_hTarget.pid);
    if (!running)
        return;
    m_pfnRecordKeyEvents((unsigned long)(m_hTarget.id), m_pRecorderModule, request.m_hNotifyWnd, &PostRecordedKey);
    {
        std::unique_lock lock(m_csRing);
        while (!m_bStopRecording && !m_bStop && !m_bCancel) {
            // The process is checked without the lock, so that queueing and stopping need not wait
            // for it; the flags are tested again once it is held.
            lock.unlock();
            const bool alive = running();
            lock.lock();
            if (!alive)
                break;
            // A flag ends the wait at once, while the end of the process is noticed at the next
            // poll, 100 ms later at most or so. This wait runs in real time, not on m_clock.
            m_workEvent.wait_for(lock, kProcessPoll, [&] { return m_bStopRecording || m_bStop || m_bCancel; });
        }
    }
    m_pfnStopRecordKeyEvents();
    std::lock_guard lock(m_csRing);
    // Cleared so that the next recording does not end as soon as it starts.
    m_bStopRecording = false;
}

bool CKeyEvent_IO::Pause(DWORD ms)
{
    const DWORD start = m_clock.GetTickCount();
    for (;;) {
        if (IsCancelled())
            return false;
        const DWORD elapsed = m_clock.GetTickCount() - start;
        if (elapsed >= ms)
            return true;
        // Sleeping in short pieces lets a cancel take effect within about 10 ms; a pause of 25 ms
        // is slept as 10, 10 and 5.
        m_clock.Sleep(std::min(kPausePieceMs, ms - elapsed));
    }
}
