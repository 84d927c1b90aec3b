#pragma once
// A desktop for tests of the keystroke engine: a list of windows that may appear once a program is started,
// a focus that follows Activate, and a journal of what the engine did.
#include "drivers/KeyEvent_IO.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <map>
#include <mutex>

class CFakeKeyDesktop : public IKeyDesktop
{
public:
    struct Key {
        unsigned virtualKey;
        unsigned scanCode;
        bool down;
        bool operator==(const Key&) const = default;
    };

    std::vector<KeyWindow> ListWindows() override
    {
        std::unique_lock lock(m_mutex);
        ++searches;
        m_gate.wait(lock, [&] { return !m_hold; });
        if (started && --appearAfterSearches <= 0)
            return windowsAfterStart;
        return windows;
    }
    QStringList ChildTitles(quint64 window) override
    {
        std::lock_guard lock(m_mutex);
        return childTitles[window];
    }
    bool StartProgram(const QString& executable, const QStringList& arguments, const QString& directory) override
    {
        std::lock_guard lock(m_mutex);
        starts.append(executable + " [" + arguments.join("|") + "] in " + directory);
        started = true;
        return true;
    }
    void Activate(quint64 window) override
    {
        std::lock_guard lock(m_mutex);
        ++activations;
        if (takesFocus)
            focus = window;
    }
    bool HasFocus(quint64 window) override
    {
        std::lock_guard lock(m_mutex);
        return focus == window;
    }
    bool SendKey(unsigned virtualKey, unsigned scanCode, bool down) override
    {
        std::lock_guard lock(m_mutex);
        keys.push_back({virtualKey, scanCode, down});
        keyTarget = focus;
        return true;
    }
    std::function<bool()> WatchProcess(qint64 pid) override
    {
        std::lock_guard lock(m_mutex);
        if (pid == 0)
            return {};
        return [this] {
            std::lock_guard lock(m_mutex);
            return processRunning;
        };
    }

    std::vector<Key> Keys()
    {
        std::lock_guard lock(m_mutex);
        return keys;
    }
    int Searches()
    {
        std::lock_guard lock(m_mutex);
        return searches;
    }
    QStringList Starts()
    {
        std::lock_guard lock(m_mutex);
        return starts;
    }
    // While held, a search waits (the worker stays on its request) until released.
    void HoldSearches(bool hold)
    {
        std::lock_guard lock(m_mutex);
        m_hold = hold;
        m_gate.notify_all();
    }
    void SetProcessRunning(bool running)
    {
        std::lock_guard lock(m_mutex);
        processRunning = running;
    }

    // Set up before the engine runs.
    std::vector<KeyWindow> windows;
    std::vector<KeyWindow> windowsAfterStart; // shown once a program was started ...
    int appearAfterSearches = 1;              // ... from this search on
    std::map<quint64, QStringList> childTitles;
    bool takesFocus = true;

    // Read after the engine has finished.
    int activations = 0;
    quint64 keyTarget = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_hold = false;
    std::vector<Key> keys;
    QStringList starts;
    int searches = 0;
    bool started = false;
    bool processRunning = true;
    quint64 focus = 0;
};
