/*
 * Serves the fake device from one thread that takes a packet off the bus, records it and queues
 * the answer. Control packets get their code back with data from the setup, send packets get an
 * acknowledgement unless that is switched off, and others get no answer. The test's thread works
 * on copies of the record made under the mutex.
 */
#include "FakeIguana.h"

#include "drivers/IGUANA_USB.h"

#include <chrono>

namespace
{

constexpr int kEndpointIn = 0x81;
constexpr BYTE kSend = 0x15;

bool IsControl(const QByteArray& packet)
{
    // The length 3 is needed because the bytes start with zero: without it the array would be
    // empty, and any packet starts with an empty array.
    return packet.size() == 4 && packet.startsWith(QByteArray("\x00\x00\xCD", 3));
}

} // namespace

CFakeIguana::CFakeIguana(CFakeUsbBus& bus, Setup setup)
    : m_bus(bus), m_setup(setup), m_device(bus.AddDevice(CIGUANA_USB::kVendor, CIGUANA_USB::kProduct))
{
    m_thread = std::thread([this] { Serve(); });
}

CFakeIguana::~CFakeIguana()
{
    m_bStop = true;
    m_thread.join();
}

std::vector<QByteArray> CFakeIguana::Packets() const
{
    std::lock_guard lock(m_mutex);
    return m_packets;
}

std::vector<QByteArray> CFakeIguana::SendPackets() const
{
    std::vector<QByteArray> sends;
    for (const QByteArray& packet : Packets())
        if (!IsControl(packet) && packet.size() > 3 && BYTE(packet[3]) == kSend)
            sends.push_back(packet);
    return sends;
}

std::vector<int> CFakeIguana::Controls() const
{
    std::vector<int> codes;
    for (const QByteArray& packet : Packets())
        if (IsControl(packet))
            codes.push_back(BYTE(packet[3]));
    return codes;
}

bool CFakeIguana::WaitForPackets(size_t n, int waitMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (Packets().size() < n) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void CFakeIguana::QueuePulses(const QByteArray& packet)
{
    m_bus.QueueIn(m_device, kEndpointIn, packet);
}

void CFakeIguana::Unplug()
{
    m_bus.RemoveDevice(m_device);
}

void CFakeIguana::PlugIn()
{
    m_device = m_bus.AddDevice(CIGUANA_USB::kVendor, CIGUANA_USB::kProduct);
}

void CFakeIguana::Serve()
{
    while (!m_bStop) {
        // One copy serves the whole pass, so the answer goes to the device the packet came from
        // even if PlugIn changes m_device meanwhile.
        const int device = m_device;
        if (!m_bus.WaitOut(device, 1, 20))
            continue;
        const QByteArray packet = m_bus.TakeOut(device).bytes;
        {
            // Recorded before the answer is queued, so a host that has its answer finds the packet
            // already listed.
            std::lock_guard lock(m_mutex);
            m_packets.push_back(packet);
        }
        if (IsControl(packet))
            m_bus.QueueIn(device, kEndpointIn, Answer(BYTE(packet[3])));
        else if (packet.size() > 3 && BYTE(packet[3]) == kSend && m_bAcknowledge)
            m_bus.QueueIn(device, kEndpointIn, Answer(kSend));
    }
}

// The code stands in byte 3 and the data from byte 4, low byte first for the version: 0x0308 gives
// 08 03. Codes without a case, kSend among them, keep zero data.
QByteArray CFakeIguana::Answer(BYTE code) const
{
    QByteArray answer(8, '\0');
    answer[3] = char(code);
    switch (code) {
    case 0x01:
        answer[4] = char(m_setup.version & 0xFF);
        answer[5] = char(m_setup.version >> 8);
        break;
    case 0x10:
        answer[4] = 0x02;
        answer[5] = char(m_setup.cycles);
        break;
    case 0x11:
        answer[4] = char(m_setup.packetSize);
        break;
    default:
        break;
    }
    return answer;
}
