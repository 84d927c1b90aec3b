#pragma once
// Plays an IguanaWorks transceiver on the fake USB bus: answers the control packets (version, features,
// packet size, receiver on and off) and acknowledges send packets, from a thread of its own; every packet the
// host wrote is kept. Pulse packets are queued by the test.
#include "platform/WinTypes.h"
#include "support/FakeUsbBus.h"

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CFakeIguana
{
public:
    struct Setup {
        quint16 version = 0x0308;
        BYTE cycles = 0x41; // second feature byte
        BYTE packetSize = 64;
    };

    CFakeIguana(CFakeUsbBus& bus, Setup setup);
    explicit CFakeIguana(CFakeUsbBus& bus) : CFakeIguana(bus, Setup{}) {}
    ~CFakeIguana();

    int Device() const { return m_device; }
    void AcknowledgeSends(bool bAcknowledge) { m_bAcknowledge = bAcknowledge; }
    // Every packet the host wrote, in order; the send packets alone; the control codes alone.
    std::vector<QByteArray> Packets() const;
    std::vector<QByteArray> SendPackets() const;
    std::vector<int> Controls() const;
    bool WaitForPackets(size_t n, int waitMs = 10000) const;
    void QueuePulses(const QByteArray& packet);
    void Unplug();
    void PlugIn();

private:
    void Serve();
    QByteArray Answer(BYTE code) const;

    CFakeUsbBus& m_bus;
    Setup m_setup;
    std::atomic<int> m_device;
    std::atomic<bool> m_bAcknowledge{true};
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_packets;
    std::thread m_thread;
};
