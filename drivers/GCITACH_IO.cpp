#include "drivers/GCITACH_IO.h"

#include "drivers/IRSignal.h"
#include "platform/LastError.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int kItachTimeBase = 46080;
// The encoder writes "sendir,1:1,000,…": "1:1,000" around the first ':' stands for the address and id.
constexpr int kPlaceholderLength = 7;
constexpr int kSilentRoundsBeforeGivingUp = 1000; // about 10 s of 10-ms reads
constexpr int kLearnLineWaitMs = 100;
constexpr int kLearnLineReadMs = 30;

// Into line, the text with its placeholder at `at` replaced by "module:connector,id", the id in at least three
// digits; a longer id or a module or connector of two digits makes the line longer than the text. The line
// keeps its room from send to send, so that a send allocates nothing.
void AddressLine(QByteArray& line, QByteArrayView text, qsizetype at, const ITACH_CONNECTOR& c, WORD id)
{
    char address[32];
    const int length = std::snprintf(address, sizeof address, "%d:%d,%03u", c.nModule, c.nConnector, unsigned(id));
    line.resize(0);
    line.append(text.first(at)).append(address, length).append(text.sliced(qMin(at + kPlaceholderLength, text.size())));
}

} // namespace

CGCITACH_IO::CGCITACH_IO(IClock& clock, ITimerService* pTimers) : CSerial_IO(clock, pTimers) {}

CGCITACH_IO::~CGCITACH_IO()
{
    // The worker calls this driver's operations: it must stop while they still exist.
    Close();
}

DWORD CGCITACH_IO::Close()
{
    CSerial_IO::Close();
    m_Net.Disconnect();
    return 0;
}

int CGCITACH_IO::GetTimeBase()
{
    return kItachTimeBase;
}

int CGCITACH_IO::GetZoneCount()
{
    return m_Net.ConnectorCount();
}

BOOL CGCITACH_IO::IsZoneUsable(int nZone)
{
    if (nZone < 0 || nZone >= m_Net.ConnectorCount())
        return false;
    return m_Net.Connectors()[size_t(nZone)].nMode > ITACH_MODE_NOT_IR;
}

BOOL CGCITACH_IO::GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment)
{
    *pSegment = -3;
    *pRepeat = pSig->HasRepeatPart() ? 2 : 3;
    if (m_nZone == 0)
        return false;
    WaitMilliseconds(pSig->GetDurationMs(), m_clock);
    return true;
}

void CGCITACH_IO::BeginRepeat(CIRSignal* pSig)
{
    m_nDurationMs = pSig->GetDurationMs();
    m_nRepeatGap = pSig->HasRepeatPart() ? m_nDurationMs / 4 : m_nDurationMs / 2;
}

void CGCITACH_IO::WaitRepeatGap()
{
    m_Net.WaitResponse(1);
    WaitMilliseconds(m_nRepeatGap, m_clock);
}

BOOL CGCITACH_IO::NotSent()
{
    std::fprintf(stderr, "Quilvane2: IR gateway at %s, port %d: no link, a signal was not sent\n",
                 qUtf8Printable(m_Net.Host()), int(kItachTcpPort));
    std::fflush(stderr);
    return false;
}

BOOL CGCITACH_IO::Transmit(PORT_HANDLE, const BYTE* p, DWORD n)
{
    // A link a failed send or reconnection left closed is tried again for every send.
    if (!m_Net.IsConnected() && !m_Net.Reconnect())
        return NotSent();
    m_nOutstanding = 0;
    const QByteArrayView text(p, qsizetype(qstrnlen(reinterpret_cast<const char*>(p), n)));
    const qsizetype placeholder = text.indexOf(':') - 1;
    if (placeholder < 0)
        return false;
    const ITACH_CONNECTOR_TABLE table = m_Net.Connectors();
    bool sent = false;
    for (int i = 1; i <= kItachMaxConnectors && table[size_t(i - 1)].nModule != -1; ++i) {
        const ITACH_CONNECTOR& c = table[size_t(i - 1)];
        if ((m_nZone == 0 || m_nZone == i) && c.nMode > ITACH_MODE_NOT_IR) {
            AddressLine(m_sendLine, text, placeholder, c, m_wSendId);
            if (m_Net.SendCommand(m_sendLine, nullptr, 0) < 0)
                return NotSent();
            ++m_wSendId;
            ++m_nOutstanding;
            sent = true;
        }
        if (m_nZone == i)
            break;
    }
    return sent;
}

BOOL CGCITACH_IO::ReadPort(PORT_HANDLE, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun)
{
    *pRead = 0;
    *pFFRun = 0; // text has no 0xFF runs
    if (!IsLearning())
        return true;
    int length = 0;
    const int status =
        m_Net.ReadLine(reinterpret_cast<char*>(p), int(qMin<DWORD>(n, INT_MAX)), &length, kLearnLineReadMs);
    m_bLearnLineRead = true;
    *pRead = DWORD(length);
    return status == ITACH_LINE_READ;
}

DWORD CGCITACH_IO::GetBytesWaiting(PORT_HANDLE)
{
    if (m_bLearnLineRead)
        return m_nLearnLimit;
    if (!IsLearning())
        return 0;
    int length = 0;
    if (m_Net.ReadLine(nullptr, 0, &length, kLearnLineWaitMs) != ITACH_LINE_READ)
        return 0;
    return DWORD(length) + 1; // with its terminating 0
}

void CGCITACH_IO::SetTransmitParams(int nCarrier, int nRepeat, int nZone)
{
    m_nCarrier = nCarrier;
    m_nRepeat = nRepeat;
    m_nZone = nZone;
}

void CGCITACH_IO::StartReceive(BOOL)
{
    if (!IsLearning())
        return;
    char answer[kItachLineSize];
    m_Net.SendCommand("get_IRL\r", answer, sizeof answer);
    m_bLearnLineRead = !m_Net.GotReply();
}

void CGCITACH_IO::StopReceive()
{
    char answer[kItachLineSize];
    m_Net.SendCommand("stop_IRL\r", answer, sizeof answer);
}

BOOL CGCITACH_IO::WaitTransmitDone(PORT_HANDLE)
{
    if (m_nOutstanding > 0) {
        int silentRounds = 0;
        while (m_nOutstanding > 0 && silentRounds < kSilentRoundsBeforeGivingUp && !m_bStop) {
            const int taken = m_Net.CountResponses(1);
            m_nOutstanding -= taken;
            if (taken == 0)
                ++silentRounds;
        }
        if (m_nOutstanding <= 0)
            m_Net.CountResponses(1); // one more round for an answer that comes late
    }
    m_nOutstanding = 0;
    return true;
}

void CGCITACH_IO::OnCaptureGap(int) {}

BOOL CGCITACH_IO::PollsPortWhenListening()
{
    return false;
}

QString CGCITACH_IO::OpenFailure() const
{
    return m_Net.Failure();
}

PORT_HANDLE CGCITACH_IO::OpenPort(const QString& port)
{
    const int result = m_Net.Connect(port);
    if (result == ITACH_CONNECTED)
        return kItachPortHandle;
    SetLastError(result == ITACH_NO_CONNECTION ? IOSTATUS_PORT_OPEN_FAILED : IOSTATUS_INIT_FAILED);
    return INVALID_PORT_HANDLE;
}
