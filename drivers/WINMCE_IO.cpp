/*
 * Maps the steps of the serial worker onto HTTP requests to a service. SendRequest makes a request
 * and stores its answer in m_pAnswer; ReadAnswer takes it out once, and the next request drops an
 * unread one. A send is Transmit followed by WaitTransmitDone; a learn is GetBytesWaiting
 * repeating LearnExchange until ReadPort hands over the signal. m_bOpen records whether the
 * receiver counts as open; failed answers lead to Reconnect, and EnsureOpen limits how often a
 * closed receiver is tried.
 */
#include "drivers/WINMCE_IO.h"

#include "drivers/IRSignal.h"
#include "platform/HttpClient.h"
#include "platform/LastError.h"

#include <QtEndian>
#include <algorithm>

namespace
{

constexpr PORT_HANDLE kServicePort = 65535;
constexpr int kTimeBase = 1000000;
constexpr int kConnectAttempts = 4;
constexpr DWORD kAttemptGapMs = 2000;
constexpr DWORD kFailedConnectWaitMs = 1000;
// A closed receiver is not asked again sooner: a dead service must not hold the worker.
constexpr DWORD kReconnectGapMs = 5000;
constexpr DWORD kStillLearning = 997;
constexpr qsizetype kResultSize = 4;
constexpr qsizetype kCapsSize = 44; // ten capability words, then the result
constexpr qsizetype kLearnAnswerSize = 28;
constexpr qsizetype kLearnLengthAt = 20;
constexpr qsizetype kLearnStatusAt = 24;
constexpr qsizetype kCarrierAt = 16;
constexpr qsizetype kCarrierEnd = 24;
constexpr DWORD kAllPorts = 7;
const QByteArray kAgent("Quilvane2_Client");
const QByteArray kBodyType("application/octet-stream");

DWORD Word(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

DWORD PortMask(int nZone)
{
    // Zones 1, 2 and 3 give the masks 1, 2 and 4; any other zone, 0 included, gives 7.
    return nZone >= 1 && nZone <= 3 ? DWORD(1) << (nZone - 1) : kAllPorts;
}

} // namespace

CWINMCE_IO::CWINMCE_IO(IClock& clock, ITimerService* pTimers, const QString& service, MCE_TIMEOUTS timeouts)
    : CSerial_IO(clock, pTimers), m_timeouts(timeouts), m_strService(service)
{
}

CWINMCE_IO::~CWINMCE_IO()
{
    Close();
}

DWORD CWINMCE_IO::Close()
{
    // A LearnIR long poll in progress must not hold the worker's stop.
    m_bAbortRequests = true;
    const DWORD result = CSerial_IO::Close();
    // Cleared after the worker has stopped but before CloseDongle, whose request must not be
    // aborted as well.
    m_bAbortRequests = false;
    if (m_bOpen)
        CloseDongle();
    m_pHttp.reset();
    m_pAnswer.reset();
    m_bLearning = m_bLearnRequestOut = false;
    return result;
}

int CWINMCE_IO::GetTimeBase()
{
    return kTimeBase;
}

BOOL CWINMCE_IO::GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment)
{
    const bool bRepeatPart = pSig->HasRepeatPart();
    *pSegment = -3;
    *pRepeat = bRepeatPart ? 3 : 1;
    WaitMilliseconds(bRepeatPart ? 10 : 100, m_clock);
    return true;
}

void CWINMCE_IO::BeginRepeat(CIRSignal* pSig)
{
    m_nRepeatGap = pSig->HasRepeatPart() ? 10 : 40;
}

void CWINMCE_IO::WaitRepeatGap()
{
    WaitMilliseconds(m_nRepeatGap, m_clock);
}

BOOL CWINMCE_IO::Transmit(PORT_HANDLE, const BYTE* p, DWORD n)
{
    if (!EnsureOpen())
        return false;
    QByteArray buffer(reinterpret_cast<const char*>(p), qsizetype(n));
    if (buffer.size() >= 8) {
        qToLittleEndian<quint32>(PortMask(m_nZone), buffer.data());
        qToLittleEndian<quint32>(0, buffer.data() + 4);
    }
    // A carrier already in the buffer is kept. Otherwise m_nCarrier / 8 goes in, so 208 gives 26,
    // and a negative carrier gives 0.
    if (buffer.size() >= kCarrierEnd && qFromLittleEndian<quint64>(buffer.constData() + kCarrierAt) == 0)
        qToLittleEndian<quint64>(quint64(std::max(m_nCarrier, 0) / 8), buffer.data() + kCarrierAt);
    // Success here means only that the request was made; the service's result is read in
    // WaitTransmitDone.
    const DWORD error = SendRequest("SendIR", buffer);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

BOOL CWINMCE_IO::ReadPort(PORT_HANDLE, BYTE* p, DWORD n, DWORD* pRead, DWORD*)
{
    *pRead = 0;
    if (m_nState != STATE_LEARN || m_learned.isEmpty())
        return false;
    *pRead = DWORD(std::min<qsizetype>(n, m_learned.size()));
    std::copy_n(m_learned.constData(), *pRead, p);
    // Emptied even when n was smaller, so the answer is handed over once. m_bLearnDone then makes
    // GetBytesWaiting report a full capture instead of sending another LearnIR.
    m_learned.clear();
    m_bLearnDone = true;
    return true;
}

DWORD CWINMCE_IO::GetBytesWaiting(PORT_HANDLE)
{
    if (m_nState != STATE_LEARN)
        return 0;
    // The capture is full: the worker ends it.
    if (m_bLearnDone)
        return m_nLearnLimit;
    return LearnExchange();
}

// One round of the learn: sends LearnIR unless one is already out, then judges its answer. Status
// 0 keeps the whole body and returns the length word at byte 20; status 997 returns 0, and the
// next call polls again. Another status, a body under 28 bytes or an error other than a timeout
// reopens the receiver, unless requests are being aborted.
DWORD CWINMCE_IO::LearnExchange()
{
    if (!m_bLearnRequestOut)
        StartReceive(true);
    if (!m_bLearnRequestOut)
        return 0;
    m_bLearnRequestOut = false;
    HTTP_ANSWER answer;
    if (ReadAnswer(answer, kLearnAnswerSize)) {
        const DWORD status = Word(answer.body, kLearnStatusAt);
        if (status == ERROR_SUCCESS) {
            m_learned = answer.body;
            return Word(answer.body, kLearnLengthAt);
        }
        if (status == kStillLearning)
            return 0;
    } else if (answer.error == ERROR_HTTP_TIMEOUT || m_bAbortRequests) {
        // The long poll ran out: still learning, a new LearnIR goes at the next call.
        return 0;
    }
    Reconnect();
    return 0;
}

void CWINMCE_IO::SetTransmitParams(int nCarrier, int nRepeat, int nZone)
{
    m_nCarrier = nCarrier;
    m_nRepeat = nRepeat;
    m_nZone = nZone;
}

void CWINMCE_IO::StartReceive(BOOL)
{
    if (m_nState != STATE_LEARN) {
        // A learn ended while the worker went on listening: the service leaves learning too.
        StopReceive();
        return;
    }
    if (!EnsureOpen())
        return;
    const DWORD error = SendRequest("LearnIR");
    if (error == ERROR_HTTP_CANNOT_CONNECT)
        return;
    // Other request failures surface in LearnExchange, so learning counts as begun here and
    // StopReceive will send ExitLearnIR.
    m_bLearnDone = false;
    m_bLearnRequestOut = true;
    m_bLearning = true;
}

void CWINMCE_IO::StopReceive()
{
    // ExitLearnIR goes out only after a LearnIR, so StartReceive can call this repeatedly outside
    // learning without a request each time.
    if (!m_bLearning)
        return;
    if (SendRequest("ExitLearnIR") == ERROR_SUCCESS) {
        HTTP_ANSWER dropped;
        ReadAnswer(dropped, 0);
    }
    m_bLearnRequestOut = false;
    m_bLearning = false;
}

BOOL CWINMCE_IO::WaitTransmitDone(PORT_HANDLE)
{
    HTTP_ANSWER answer;
    if (ReadAnswer(answer, kResultSize) && Word(answer.body, 0) == ERROR_SUCCESS)
        return true;
    Reconnect();
    return false;
}

void CWINMCE_IO::OnCaptureGap(int) {}

PORT_HANDLE CWINMCE_IO::OpenPort(const QString& port)
{
    m_pHttp.reset();
    m_bOpen = false;
    m_pHttp = std::make_unique<CHttpClient>(m_strService, kAgent, m_timeouts.nConnectMs);
    m_pHttp->SetAbortFlag(&m_bAbortRequests);
    Link link = Link::NoService;
    // When requests fail at once this lasts about 10 s: four waits of 1 s in ConnectSequence and
    // three gaps of 2 s.
    for (int k = 0; k < kConnectAttempts; ++k) {
        if (k > 0)
            WaitMilliseconds(kAttemptGapMs, m_clock);
        link = ConnectSequence(port);
        if (link == Link::Open)
            return kServicePort;
    }
    SetLastError(link == Link::NoService ? IOSTATUS_PORT_OPEN_FAILED : IOSTATUS_INIT_FAILED);
    return INVALID_PORT_HANDLE;
}

DWORD CWINMCE_IO::SendRequest(const char* command, const QByteArray& body)
{
    // Dropped first, so that an old answer is not taken for this request's, even when the request
    // cannot be made.
    m_pAnswer.reset();
    if (!m_pHttp || !m_pHttp->IsValid())
        return ERROR_HTTP_CANNOT_CONNECT;
    const QByteArray verb = body.isNull() ? QByteArrayLiteral("GET") : QByteArrayLiteral("PUT");
    const bool bLongPoll = qstrcmp(command, "LearnIR") == 0;
    m_pAnswer = std::make_unique<HTTP_ANSWER>(
        m_pHttp->Request(verb, QByteArray("/QVN4MCE/?") + command, body.isNull() ? QByteArray() : kBodyType, body,
                         bLongPoll ? m_timeouts.nLearnPollMs : m_timeouts.nRequestMs));
    // Only a request that never reached the service counts as not sent; other failures show in its answer.
    return m_pAnswer->error == ERROR_HTTP_CANNOT_CONNECT ? ERROR_HTTP_CANNOT_CONNECT : ERROR_SUCCESS;
}

bool CWINMCE_IO::ReadAnswer(HTTP_ANSWER& answer, qsizetype nMin)
{
    if (!m_pAnswer) {
        answer.error = ERROR_HTTP_CONNECTION_ERROR;
        return false;
    }
    answer = std::move(*m_pAnswer);
    m_pAnswer.reset();
    // Words are read at fixed places: a shorter body is a failed answer.
    return answer.error == ERROR_SUCCESS && answer.body.size() >= nMin;
}

// Finds the receiver, opens it and reads its capabilities, each step only if the one before
// succeeded; m_bOpen is set after the last. A failure waits 1 s, and its result follows the last
// request sent: NoService when that could not connect, NoReceiver when its answer was bad or too
// short.
CWINMCE_IO::Link CWINMCE_IO::ConnectSequence(const QString& port)
{
    if (m_bOpen)
        CloseDongle();
    DWORD sent = SendRequest("FindDongle");
    HTTP_ANSWER answer;
    bool bOk = sent == ERROR_SUCCESS && ReadAnswer(answer, kResultSize) && Word(answer.body, 0) == ERROR_SUCCESS;
    if (bOk) {
        const QByteArray name = answer.body.mid(kResultSize);
        m_strReceiverName = QString::fromLatin1(name.left(name.indexOf('\0')));
        sent = SendRequest("OpenDongle");
        bOk = sent == ERROR_SUCCESS && ReadAnswer(answer, kResultSize) && Word(answer.body, 0) == ERROR_SUCCESS;
    }
    if (bOk) {
        sent = SendRequest("GetDevCaps");
        bOk = sent == ERROR_SUCCESS && ReadAnswer(answer, kCapsSize) && Word(answer.body, kCapsSize - 4) == 0;
    }
    if (bOk) {
        for (size_t k = 0; k < m_adwCaps.size(); ++k)
            m_adwCaps[k] = Word(answer.body, qsizetype(4 * k));
        m_bOpen = true;
        m_strPort = port;
        return Link::Open;
    }
    WaitMilliseconds(kFailedConnectWaitMs, m_clock);
    return sent == ERROR_HTTP_CANNOT_CONNECT ? Link::NoService : Link::NoReceiver;
}

void CWINMCE_IO::CloseDongle()
{
    if (SendRequest("CloseDongle") == ERROR_SUCCESS) {
        HTTP_ANSWER dropped;
        ReadAnswer(dropped, 0);
    }
    m_bOpen = false;
}

void CWINMCE_IO::Reconnect()
{
    // During Close a new connection would be aborted too. Leaving m_bOpen as it is lets Close
    // still send CloseDongle.
    if (m_bAbortRequests)
        return;
    CloseDongle();
    ConnectAgain();
}

bool CWINMCE_IO::ConnectAgain()
{
    // Noted before the attempt, so the 5 s in EnsureOpen run from its start and include its own
    // waits.
    m_nLastReconnect = m_clock.GetTickCount();
    m_bReconnectTried = true;
    return ConnectSequence(m_strPort) == Link::Open;
}

bool CWINMCE_IO::EnsureOpen()
{
    if (m_bOpen)
        return true;
    // Before the first reconnect m_nLastReconnect holds no real time, so that one is not held
    // back. Afterwards 4999 ms still refuses and 5000 ms tries again.
    if (m_bReconnectTried && m_clock.GetTickCount() - m_nLastReconnect < kReconnectGapMs)
        return false;
    return ConnectAgain();
}
