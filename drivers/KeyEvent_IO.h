#pragma once
// The keystroke engine: plays a button's stored keys into another program's window (found by its program and
// title, started when absent) and records keys from one for the keyboard action dialog, through the
// key-recording library. Requests wait in a ring and are carried out one at a time by the engine's worker.
#include "drivers/KeyAction.h"
#include "platform/Clock.h"

#include <QStringList>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDynamicLibrary;
class CMessageTarget;

constexpr UINT UM_KEY_RECORDED = WM_USER + 55;       // wParam virtual key, lParam the key data; from the library
constexpr UINT UM_KEY_RECORDING_DONE = WM_USER + 56; // wParam 0, lParam 0; from the engine

// The key-recording library's entries. The library hands each recorded key to post (on a thread of its own)
// with the notify value it was given: the engine posts UM_KEY_RECORDED from there.
using KeyRecordedFn = void (*)(void* notify, unsigned int virtualKey, long keyData);
using RecordKeyEventsFn = int (*)(unsigned long window, void* module, void* notify, KeyRecordedFn post);
using StopRecordKeyEventsFn = void (*)();

// A visible top-level window as the engine sees it.
struct KeyWindow {
    quint64 id = 0;
    qint64 pid = 0;  // 0 when unknown
    QString exePath; // the program of the process, resolved; empty when unknown
    QString title;
};

// What the engine needs of the desktop: X11 in the program, a fake in tests. Called on the worker only.
class IKeyDesktop
{
public:
    virtual ~IKeyDesktop() = default;
    // Visible top-level windows, the one in front first.
    virtual std::vector<KeyWindow> ListWindows() = 0;
    // Titles of the window's visible child windows.
    virtual QStringList ChildTitles(quint64 window) = 0;
    // Starts the executable with its argument list in directory (never through a shell); false on failure.
    virtual bool StartProgram(const QString& executable, const QStringList& arguments, const QString& directory) = 0;
    // Restores the window when minimised, raises it and asks for the keyboard focus.
    virtual void Activate(quint64 window) = 0;
    // The keyboard focus is on the window or inside it.
    virtual bool HasFocus(quint64 window) = 0;
    // One key event; the scan code (WinKey::kExtended for 0xE0 keys) stands in for a virtual key that has no
    // key here. False when the key cannot be typed.
    virtual bool SendKey(unsigned virtualKey, unsigned scanCode, bool down) = 0;
    // Whether the process is still running (it may be watched from any thread).
    virtual std::function<bool()> WatchProcess(qint64 pid) = 0;
};

// The X server named by $DISPLAY; it connects on first use.
std::unique_ptr<IKeyDesktop> CreateX11KeyDesktop();

// The program at windowExe is the one at wantedExe (links resolved; a program replaced on disk still matches).
bool IsSameProgram(const QString& windowExe, const QString& wantedExe);
// The first window of the program whose title, or the title of one of its visible child windows, contains
// titleBar (letter case ignored; an empty text takes any window of the program); -1 when none.
int FindKeyTarget(const std::vector<KeyWindow>& windows, const QString& exePath, const QString& titleBar,
                  const std::function<QStringList(quint64)>& childTitles);

class CKeyEvent_IO
{
public:
    static constexpr int kRingSize = 100;

    // The waits, in ms of the engine's clock.
    struct Waits {
        DWORD idleLimitMs = 8000; // before each key, for the target to hold the keyboard focus
        DWORD holdMs = 100;       // a key stays down this long
        DWORD retryMs = 1000;     // between searches for a program that was just started
        int tries = 5;            // searches in all for such a program
    };

    // desktop: null takes the X server's. clock paces every wait.
    explicit CKeyEvent_IO(std::unique_ptr<IKeyDesktop> desktop = nullptr, IClock& clock = SystemClock());
    virtual ~CKeyEvent_IO();
    CKeyEvent_IO(const CKeyEvent_IO&) = delete;
    CKeyEvent_IO& operator=(const CKeyEvent_IO&) = delete;

    // Ends a recording, stops the worker and waits for it; 0.
    virtual int Stop();
    // Binds "RecordKeyEvents" and "StopRecordKeyEvents" of the key-recording library (null: none), then Start.
    virtual int Init(CDynamicLibrary* pKeyRecorder);
    // Empties the ring and starts the worker; 0.
    virtual int Start();

    // Queues a copy of the request, so its owner may change or delete it at once. An empty m_strProgram
    // queues nothing: 0. A full ring: 1 without bWait; with bWait the call retries every g_nMinSleep ms while
    // the worker runs. Any thread.
    int QueueKeyAction(const KEY_ACTION* request, BOOL bWait);
    // Ends the recording in progress.
    void WakeWorker();
    // Nothing queued and nothing in progress.
    bool IsIdle();
    // A notify window that goes away calls this first: its queued requests are withdrawn and one in progress
    // is ended and waited for, so nothing is posted to it afterwards.
    void ForgetNotifyTarget(CMessageTarget* target);

    // The recording entries (Init binds the library's); tests hand in their own.
    void SetKeyRecorder(RecordKeyEventsFn record, StopRecordKeyEventsFn stop, void* module);
    bool HasKeyRecorder() const { return m_pfnRecordKeyEvents && m_pfnStopRecordKeyEvents; }
    void SetWaits(const Waits& waits) { m_waits = waits; }

private:
    void WorkerThread();
    void Carry(const KEY_ACTION& request);
    bool FindTarget(const KEY_ACTION& request);
    void StartProgram(const KEY_ACTION& request);
    void PlayKeys(const KEY_ACTION& request);
    bool WaitForFocus();
    void PressKey(unsigned virtualKey, unsigned scanCode, bool down);
    void RecordKeys(const KEY_ACTION& request);
    // Sleeps ms of the clock; false when the request was cancelled or the engine stops meanwhile.
    bool Pause(DWORD ms);
    bool IsCancelled() const { return m_bStop || m_bCancel; }

    RecordKeyEventsFn m_pfnRecordKeyEvents = nullptr;
    StopRecordKeyEventsFn m_pfnStopRecordKeyEvents = nullptr;
    void* m_pRecorderModule = nullptr;
    std::unique_ptr<IKeyDesktop> m_pDesktop;
    IClock& m_clock;
    Waits m_waits;
    KeyWindow m_hTarget; // the window found for the current request

    std::mutex m_csRing;
    std::condition_variable m_workEvent; // the ring holds requests, or the worker stops
    std::condition_variable m_currentDone;
    std::atomic_bool m_bRunning = false;
    std::atomic_bool m_bStop = false;
    std::atomic_bool m_bCancel = false; // the current request is withdrawn
    std::array<std::unique_ptr<KEY_ACTION>, kRingSize> m_apRequests;
    int m_nWrite = 0;
    int m_nRead = 0;
    std::unique_ptr<KEY_ACTION> m_pCurrent;
    bool m_bStopRecording = false; // guarded by m_csRing, waited on with m_workEvent
    std::unique_ptr<std::thread> m_pWorker;
};
