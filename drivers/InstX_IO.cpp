/*
 * Sends X10 bytes through the modem's registers and turns the X10 messages it receives into
 * uploads for the command driver's worker. Sending runs from SendX10 through WaitUntilIdle, a
 * download of the byte and a set-bits message, with TakeAnswer collecting each reply. X10 messages
 * that arrive among those replies go to m_kept, which NextReceived empties before it asks the
 * link. Receiving needs a fixed order: GetBytesWaiting builds the upload, ReadPort gives the poll
 * byte, WritePort takes the answer to it, and two more reads give the length and the data.
 */
#include "drivers/InstX_IO.h"

#include "platform/LastError.h"

namespace
{

// The modem's messages.
constexpr BYTE kStart = 0x02;
constexpr BYTE kDownload = 0x40;
constexpr BYTE kUpload = 0x42;
constexpr BYTE kSetBits = 0x46;
constexpr BYTE kX10Received = 0x4A;
constexpr int kDownloadAnswerLength = 7;
constexpr int kSetBitsAnswerLength = 7;
constexpr int kUploadAnswerLength = 10; // for one byte
constexpr int kX10ReceivedLength = 4;
constexpr BYTE kX10RegisterHigh = 0x01;
constexpr BYTE kX10DataLow = 0x65;
constexpr BYTE kX10ControlLow = 0x66;
// Asks for one byte at register 0x0166. The reply repeats these six bytes' layout before the
// value, so the value stands at index 6, and CInsteonHID::Judge gives the reply a length of 9 + 1
// = 10.
constexpr BYTE kUploadMessage[] = {kStart, kUpload, kX10RegisterHigh, kX10ControlLow, 0x00, 0x01};
constexpr int kControlValueAt = 6;
constexpr BYTE kTransmitterBusy = 0x80;

// TakeMessage looks once more than this, so an absent answer costs about 300 ms of waiting.
constexpr int kAnswerTries = 3;
constexpr int kMaxMessagesPerAnswer = 32;
// Twenty rounds of 200 ms bound the pauses at about 4 s, besides the time spent waiting for
// answers.
constexpr int kIdleRounds = 20;
constexpr DWORD kIdleRoundMs = 200;
constexpr BYTE kGaveUp = 0xFF;
// Received messages kept while a send waits for answers; a flood beyond it loses the newest.
constexpr size_t kMaxKept = 64;

// The upload dialogue.
constexpr BYTE kPoll = 0x5A;
constexpr BYTE kPollAnswer = 0xC3;

// X10 function codes (low nibble of a function's code byte).
constexpr BYTE kFunctionDim = 4;
constexpr BYTE kFunctionBright = 5;
constexpr BYTE kFunctionExtended = 7;
constexpr BYTE kOneDimStep = 13; // the level byte of a received Dim or Bright
constexpr int kExtendedBytes = 3;

bool IsDimOrBright(BYTE code)
{
    const BYTE f = code & 0x0F;
    return f == kFunctionDim || f == kFunctionBright;
}

// The check is the two's complement of the 16-bit sum of address, length and data, sent high byte
// first and placed before the data byte it also covers. For x10 = 0x66 the sum is 0xCD and the
// check 0xFF33, giving 02 40 01 65 00 01 FF 33 66.
QByteArray DownloadMessage(BYTE x10)
{
    const BYTE fields[] = {kX10RegisterHigh, kX10DataLow, 0x00, 0x01, x10};
    unsigned sum = 0;
    for (const BYTE b : fields)
        sum += b;
    const quint16 check = quint16(0x10000 - sum);
    QByteArray msg;
    msg += char(kStart);
    msg += char(kDownload);
    msg.append(reinterpret_cast<const char*>(fields), 4);
    msg += char(check >> 8);
    msg += char(check & 0xFF);
    msg += char(x10);
    return msg;
}

} // namespace

CInstX_IO::CInstX_IO(CHidPort* pPort, IClock& clock, ITimerService* pTimers)
    : CCmnd_IO(clock, pTimers), m_Usb(pPort, clock)
{
}

CInstX_IO::~CInstX_IO()
{
    // The worker uses m_Usb and m_kept, so it must be stopped here, before these members are
    // destroyed and the base destructor runs.
    Close();
}

BOOL CInstX_IO::OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr)
{
    // A driver that is closed or has no port must not have its link opened by an arrival.
    if (!pHdr || pHdr->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || m_hPort == INVALID_PORT_HANDLE ||
        m_hPort == PORT_NONE)
        return true;
    const QString& name = static_cast<DEV_BROADCAST_DEVICEINTERFACE*>(pHdr)->dbcc_name;
    const QString path = m_Usb.DevicePath();
    if (path.isEmpty() || name.compare(path, Qt::CaseInsensitive) != 0)
        return true;
    // m_hPort stays as it is, so the driver counts as open while the modem is unplugged; writes
    // fail until the link is back.
    if (nEvent == DBT_DEVICEARRIVAL)
        m_Usb.Open();
    else if (nEvent == DBT_DEVICEREMOVECOMPLETE)
        m_Usb.Close();
    return true;
}

DWORD CInstX_IO::Close()
{
    // The worker goes first: it uses the link, the kept messages and the upload fields without a
    // lock.
    CCmnd_IO::Close();
    m_Usb.Close();
    m_kept.clear();
    m_bUploadReady = 0;
    m_nUploadCount = 0;
    m_nUploadStep = 0;
    return 0;
}

PORT_HANDLE CInstX_IO::OpenPort(const QString&)
{
    if (!m_Usb.Open()) {
        SetLastError(IOSTATUS_PORT_OPEN_FAILED);
        return INVALID_PORT_HANDLE;
    }
    // Arrivals and removals reach every driver through the main window; nothing to register here.
    return reinterpret_cast<PORT_HANDLE>(&m_Usb);
}

// An entry starts with a header byte: bit 2 marks an entry, bit 1 a function, low bits 111 an
// extended function, and the upper five bits hold the dim amount. A byte without bit 2 is stepped
// over alone, and an entry cut short by nLen ends the send without an error.
BOOL CInstX_IO::SendX10(BYTE* pEntries, int nLen)
{
    for (int k = 0; k < nLen;) {
        const BYTE* pEntry = pEntries + k;
        if (!(pEntry[0] & 4)) {
            ++k;
            continue;
        }
        const int nSize = (pEntry[0] & 7) == 7 ? 2 + kExtendedBytes : 2;
        if (k + nSize > nLen)
            return true;
        k += nSize;
        bool bFailed = false;
        for (int b = 1; b < nSize && !m_bStop; ++b) {
            // The download overwrites the data register, so the byte before it should have gone
            // out first.
            WaitUntilIdle();
            const QByteArray download = DownloadMessage(pEntry[b]);
            if (m_Usb.Write(reinterpret_cast<const BYTE*>(download.constData()), int(download.size())) !=
                download.size()) {
                SetLastError(IOSTATUS_NO_ANSWER);
                return false;
            }
            // Only a failed write fails the send; an answer that does not come is passed over.
            TakeAnswer(kDownload, kDownloadAnswerLength);
            BYTE orMask = kAddressOr, andMask = kAddressAnd;
            int nTimes = 1;
            if (b >= 2) {
                orMask = kExtendedOr;
                andMask = kExtendedAnd;
            } else if (pEntry[0] & 2) {
                orMask = kFunctionOr;
                andMask = kFunctionAnd;
                // Header 0x1E gives 0x1E >> 3 = 3, so a Dim is transmitted three times. The data
                // register still holds the code, so each repeat needs only another set-bits
                // message.
                const int nAmount = pEntry[0] >> 3;
                if (IsDimOrBright(pEntry[1]) && nAmount >= 2)
                    nTimes = nAmount;
            }
            const BYTE setBits[] = {kStart, kSetBits, kX10RegisterHigh, kX10ControlLow, orMask, andMask};
            for (int t = 0; t < nTimes; ++t) {
                if (t > 0)
                    WaitUntilIdle();
                if (m_Usb.Write(setBits, int(sizeof setBits)) != int(sizeof setBits)) {
                    bFailed = true;
                    break;
                }
                TakeAnswer(kSetBits, kSetBitsAnswerLength);
            }
        }
        if (bFailed) {
            SetLastError(IOSTATUS_NO_ANSWER);
            return false;
        }
    }
    return true;
}

BYTE CInstX_IO::WaitUntilIdle()
{
    // A stop does not wait for a modem that never comes idle.
    for (int nRound = 0; nRound < kIdleRounds && !m_bStop; ++nRound) {
        if (m_Usb.Write(kUploadMessage, int(sizeof kUploadMessage)) != int(sizeof kUploadMessage))
            return kGaveUp;
        const QByteArray answer = TakeAnswer(kUpload, kUploadAnswerLength);
        // No answer counts as busy, and the register is asked again in the next round.
        if (!answer.isEmpty() && !(BYTE(answer[kControlValueAt]) & kTransmitterBusy)) {
            // A transmitter that was found busy gets one more pause after it turns idle.
            if (nRound > 0)
                Pause(kIdleRoundMs);
            return 0;
        }
        Pause(kIdleRoundMs);
    }
    return kGaveUp;
}

QByteArray CInstX_IO::TakeAnswer(BYTE nKind, int nLen)
{
    QByteArray msg;
    // A stream of other messages cannot hold the send for ever.
    for (int k = 0; k < kMaxMessagesPerAnswer; ++k) {
        if (m_Usb.TakeMessage(&msg, kAnswerTries) == 0)
            break;
        if (msg.size() == nLen && BYTE(msg[1]) == nKind)
            return msg;
        // Without this, X10 bytes arriving during a send would be lost to the receive side.
        if (msg.size() == kX10ReceivedLength && BYTE(msg[1]) == kX10Received)
            Keep(msg);
    }
    return {};
}

void CInstX_IO::Keep(const QByteArray& msg)
{
    if (m_kept.size() < kMaxKept)
        m_kept.push_back(msg);
}

bool CInstX_IO::NextReceived(QByteArray* pMsg, int nTries)
{
    // Kept messages arrived before those still in the link, so taking them first preserves the
    // order of arrival.
    if (!m_kept.empty()) {
        *pMsg = m_kept.front();
        m_kept.pop_front();
        return true;
    }
    return m_Usb.TakeMessage(pMsg, nTries) > 0;
}

// Bit k of the mask at index 0 tells that data byte k is a function. Address 0x66 followed by the
// Dim 0x64 gives data 66 64 0D and mask 0x02, with a count of 3.
DWORD CInstX_IO::GetBytesWaiting()
{
    // An upload not yet read is offered again from the poll byte, and nothing is added to it.
    if (m_bUploadReady) {
        m_nUploadStep = 0;
        return 1;
    }
    m_nUploadCount = 0;
    m_abUpload.fill(0);
    int nPhase = 0; // 1..3: the bytes after an extended function
    QByteArray msg;
    // The first message is waited for a little, as is the rest of an extended code; others must be there.
    for (bool bFirst = true; NextReceived(&msg, bFirst || nPhase > 0 ? 1 : 0); bFirst = false) {
        if (msg.size() != kX10ReceivedLength || BYTE(msg[1]) != kX10Received)
            continue;
        const bool bFunction = msg[2] == 1;
        const BYTE x = BYTE(msg[3]);
        if (nPhase > 0) {
            // The mask bit stays clear for these bytes, whatever their message says.
            m_abUpload[size_t(1 + m_nUploadCount++)] = x;
            if (++nPhase > kExtendedBytes) {
                nPhase = 0;
                m_bUploadReady = 1;
            }
        } else {
            // Room for what the byte brings: a Dim's level byte, an extended code's three bytes.
            const int nNeed = !bFunction ? 1 : IsDimOrBright(x) ? 2 : (x & 0x0F) == kFunctionExtended ? 4 : 1;
            // With 7 bytes in, a Dim needs 2 and does not fit in 8, so it waits whole for the next
            // upload. The largest need is 4, so an empty upload has room for any message.
            if (m_nUploadCount + nNeed > kUploadData) {
                // It starts the next upload.
                m_kept.push_front(msg);
                m_bUploadReady = 1;
                break;
            }
            if (bFunction)
                m_abUpload[0] |= BYTE(1u << m_nUploadCount);
            m_abUpload[size_t(1 + m_nUploadCount++)] = x;
            if (bFunction && IsDimOrBright(x)) {
                m_abUpload[size_t(1 + m_nUploadCount++)] = kOneDimStep;
                m_bUploadReady = 1;
            } else if (bFunction && (x & 0x0F) == kFunctionExtended) {
                // The function alone does not make the upload ready; its third following byte
                // does.
                nPhase = 1;
            } else {
                m_bUploadReady = 1;
            }
        }
        if (m_nUploadCount >= kUploadData && nPhase == 0)
            break;
    }
    return m_bUploadReady;
}

BOOL CInstX_IO::ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead)
{
    *pRead = 0;
    if (n == 0)
        return true;
    if (m_nUploadStep == 1) {
        // The length counts the mask byte too, so 3 data bytes are announced as 4.
        pBuf[0] = BYTE(m_nUploadCount + 1);
        *pRead = 1;
        m_nUploadStep = 2;
    } else if (m_nUploadStep == 2) {
        *pRead = std::min<DWORD>(n, DWORD(1 + m_nUploadCount));
        std::copy_n(m_abUpload.begin(), *pRead, pBuf);
        m_nUploadCount = 0;
        m_bUploadReady = 0;
        m_abUpload.fill(0);
        m_nUploadStep = 0;
    } else if (m_bUploadReady) {
        // Repeated on each read until WritePort sees the answer.
        pBuf[0] = kPoll;
        *pRead = 1;
    }
    return true;
}

BOOL CInstX_IO::WritePort(const BYTE* pBuf, DWORD n)
{
    // Other bytes are accepted and ignored, since there is no serial port behind this dialogue.
    if (n >= 1 && pBuf[0] == kPollAnswer)
        m_nUploadStep = 1;
    return true;
}
