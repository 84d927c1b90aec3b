// What an iTach gateway answers, over a real loopback TCP link: the input is the gateway's answers, one piece
// after each command line the program sends, pieces separated by NUL bytes. A piece also goes out unasked
// when the program waits without asking (the device list, the rest of a line), and when the pieces run out
// the gateway hangs up, so that no wait lasts. The program connects (version, device list, connector modes),
// sends a "sendir" line to each IR connector and takes the answers, then learns one line and decodes it.
#include "FuzzCheck.h"
#include "drivers/DongleTypes.h"
#include "drivers/GCITACH_NET.h"
#include "drivers/IRSignal.h"
#include "fakes/FakeItach.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int kIdleMs = 2;        // a peer that hears nothing this long answers unasked
constexpr int kLearnWaitMs = 100; // the driver's wait for a learned line

class CScriptedGateway
{
public:
    explicit CScriptedGateway(int listenFd, QList<QByteArray> pieces)
        : m_listen(listenFd), m_pieces(std::move(pieces)), m_thread([this] { Run(); })
    {
    }
    ~CScriptedGateway()
    {
        m_stop = true;
        m_thread.join();
        CloseClient();
        // A connection the program made as this input ended must not meet the next input's answers.
        while (Ready(m_listen, 0)) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            ::close(fd);
        }
    }
    CScriptedGateway(const CScriptedGateway&) = delete;
    CScriptedGateway& operator=(const CScriptedGateway&) = delete;

private:
    void Run()
    {
        while (!m_stop) {
            if (m_client < 0) {
                if (Ready(m_listen, kIdleMs))
                    m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            if (!Ready(m_client, kIdleMs)) {
                AnswerNext();
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::recv(m_client, chunk, sizeof chunk, 0);
            if (n <= 0) {
                CloseClient();
                continue;
            }
            for (ssize_t i = 0; i < n && m_client >= 0; ++i) {
                if (chunk[i] == '\r')
                    AnswerNext();
            }
        }
    }
    static bool Ready(int fd, int timeoutMs)
    {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs) > 0;
    }
    void AnswerNext()
    {
        if (m_next >= m_pieces.size()) {
            CloseClient();
            return;
        }
        const QByteArray& piece = m_pieces[m_next++];
        if (!piece.isEmpty() && ::send(m_client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) < 0)
            CloseClient();
    }
    void CloseClient()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }

    int m_listen;
    int m_client = -1;
    QList<QByteArray> m_pieces;
    qsizetype m_next = 0;
    std::atomic_bool m_stop = false;
    std::thread m_thread;
};

struct GatewayListener {
    GatewayListener() { fd = ListenOnItachPort(address, 8); }
    QString address;
    int fd = -1;
};

// The driver's use of the link once connected: one "sendir" line per IR connector with the answers taken,
// then one learned line through the learner, decoded as a learned signal.
void SendAndLearn(CGCITACH_NET& net)
{
    const ITACH_CONNECTOR_TABLE table = net.Connectors();
    const int count = net.ConnectorCount();
    FUZZ_CHECK(count >= 0 && count <= kItachMaxConnectors);
    for (int i = 0; i < count; ++i) {
        const ITACH_CONNECTOR& c = table[size_t(i)];
        // A connector whose mode question went unanswered stays unknown, and is no IR output.
        FUZZ_CHECK(c.nMode >= ITACH_MODE_UNKNOWN && c.nMode <= ITACH_MODE_BLASTER);
        if (c.nMode <= ITACH_MODE_NOT_IR)
            continue;
        const QByteArray line = "sendir," + QByteArray::number(c.nModule) + ':' + QByteArray::number(c.nConnector) +
                                ',' + QByteArray::number(i) + ",38000,1,1,341,170,21,3700\r";
        if (net.SendCommand(line, nullptr, 0) < 0)
            return;
    }
    FUZZ_CHECK(net.CountResponses(1) >= 0);

    char answer[kItachLineSize];
    net.SendCommand("get_IRL\r", answer, sizeof answer);
    int length = 0;
    if (net.ReadLine(nullptr, 0, &length, kLearnWaitMs) == ITACH_LINE_READ) {
        QByteArray learned(length + 1, '\0');
        int taken = 0;
        const int status = net.ReadLine(learned.data(), int(learned.size()), &taken, kIdleMs);
        FUZZ_CHECK(status == ITACH_LINE_READ && taken == length);
        CIRSignal signal;
        FUZZ_CHECK(
            signal.Decode(reinterpret_cast<const BYTE*>(learned.constData()), taken, 0, 0, 46080, 0, DTYPE_ITACH) >= 0);
    }
    net.SendCommand("stop_IRL\r", answer, sizeof answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GatewayListener listener;
    FUZZ_CHECK(listener.fd >= 0);
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    CScriptedGateway gateway(listener.fd, input.split('\0'));
    CGCITACH_NET net;
    if (net.Connect(listener.address) == ITACH_CONNECTED)
        SendAndLearn(net);
    else
        FUZZ_CHECK(net.ConnectorCount() >= 0);
    net.Disconnect();
    return 0;
}
