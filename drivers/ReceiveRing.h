#pragma once
// The ring of received signals between a driver's worker, which stores them, and the user-interface thread,
// which takes them after UM_SIGNAL_RECEIVED. Its own lock guards it.
#include <array>
#include <memory>
#include <mutex>

class CIRSignal;

class CReceiveRing
{
public:
    static constexpr int kSize = 100;

    CReceiveRing();
    ~CReceiveRing();
    CReceiveRing(const CReceiveRing&) = delete;
    CReceiveRing& operator=(const CReceiveRing&) = delete;

    // The oldest signal, which the caller then owns; null when none.
    CIRSignal* Take();
    // Stores the signal in the next slot; false, dropping it, when nobody took the one there.
    bool Put(std::unique_ptr<CIRSignal> pSignal);
    // Deletes the signals nobody took.
    void Clear();

private:
    std::mutex m_mutex;
    std::array<std::unique_ptr<CIRSignal>, kSize> m_apSignals;
    int m_nWrite = 0;
    int m_nRead = 0;
};
