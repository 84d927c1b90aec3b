#pragma once
// One signal of a button, trigger or tracker, in three parts by signal family: the IR timing (part 0,
// SIGFAM_IR), the X10 command frames (part 1, SIGFAM_X10) and the Class 2 code (part 2, SIGFAM_CLASS2).
// A part index of -1 means all three; any other value than 1 and 2 means part 0.
//
// Around the timing it keeps a native code (a UEI device code, or the bytes an interface delivered), a
// 7-byte short code from interfaces that decode on their own, the carrier and the name. Timing is in
// ticks of 1/46080 s encoded as IRTiming.h describes.
//
// Threads: the owner edits a signal on the user-interface thread while driver workers read queued ones
// (Encode, GetX10Frames, GetClass2Code) and a learning driver decodes into one. Every operation therefore
// holds m_csData for its whole run, writers included; only Refuses reads the match key without it (IRMatchKey.h).
// The pending-send count and the holders are guarded by their own lock (m_pendingSends), which is innermost:
// nothing is called while it is held.
#include "drivers/DongleTypes.h"
#include "drivers/IRMatchKey.h"
#include "drivers/IRTiming.h"
#include "drivers/PendingSends.h"
#include "platform/Archive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

class ISignalHolder;
class IExportWriter;
class CReceivedCode;

// Kind (low four bits of the first byte) of a native code that is a UEI device code.
constexpr int NATIVE_UEI = 2;
constexpr int kUeiCodeSize = 5;
// Kinds of the 7-byte short code (kind byte, then six code bytes).
constexpr BYTE VERBATIM_TIRA = 4;
constexpr BYTE VERBATIM_UIRT = 6;
constexpr int kVerbatimSize = 7;

class CIRSignal : public CObject
{
    DECLARE_SERIAL(CIRSignal)
public:
    CIRSignal() = default;
    // Asks every holder still counting sends on the signal to withdraw them before the memory goes.
    ~CIRSignal() override;
    CIRSignal(const CIRSignal&) = delete;
    CIRSignal& operator=(const CIRSignal&) = delete;

    QString GetName() const;
    void SetName(const QString& name);

    // Copying onto itself does nothing. Part 0: aux value, time base, carrier, timing, native and short
    // codes; part 1: X10 frames; part 2: Class 2 code; -1 all. The name is always copied.
    void CopyFrom(const CIRSignal* pSrc, int nPart);
    // Part 0 also zeroes the aux value, time base and carrier and empties the native and short codes.
    void Clear(int nPart);
    // Parts 1 and 2: that array is empty; part 0: timing and native code both empty.
    BOOL IsEmpty(int nPart) const;
    int GetDataSize(int nPart) const;
    void GetData(QByteArray& out, int nPart) const;
    // Replaces the part, or appends when bAppend (part 0 only appends when both timings are non-empty,
    // with a separator between). Part 0 sets the time base to 46080. bClearCodes empties the native and
    // short codes. Returns 0.
    int SetData(const QByteArray& src, int nPart, BOOL bAppend, BOOL bClearCodes);
    // Merges another signal's part into this one by the rules of native codes; returns 0.
    int Append(const CIRSignal* pSrc, int nPart, BOOL bAppend);

    // Called on a received signal with a stored trigger or tracker signal and the device's unit code (used
    // by Class 2). Part 1 X10 rule, part 2 Class 2 rule, else the IR rule with g_nFuzz ticks of tolerance.
    BOOL Matches(const CIRSignal* pStored, int nPart, int nUnit) const;
    // Called on a stored signal without taking its lock: true when its match key shows that Matches of the
    // received code with part nPart is FALSE. A key is built by the first Matches against the stored signal
    // after its timing changed; until then it refuses nothing.
    bool Refuses(const CReceivedCode& received, int nPart) const;
    // Starts reading the key from memory while the caller looks up what it needs before Refuses.
    void PrefetchMatchKey() const { m_matchKey.Prefetch(); }

    // Raw interface data of format nType into the timing, then pre-pad, normalise the end and debloom.
    // Returns the decoded length; below 1 the timing is left empty.
    int Decode(const BYTE* pRaw, int nLen, int nDebloom, int nPrePad, int nTimeBase, int nCarrier, int nType);
    // The timing as raw data of format nType, segment nSegment (IRTiming::SelectStretch). pOut null only
    // measures. *pCarrier is the interface's carrier in, the one used out. Returns the length, 0 on failure.
    int Encode(BYTE* pOut, int nTimeBase, int* pCarrier, int* pRepeat, int nRawMode, int nType, int nSegment);
    // From now on the signal keeps its last encoding after writing it, for the next Encode with the same
    // timing, codes and arguments: for the one signal a driver's worker copies every send into, so that a
    // signal sent again is not encoded anew. Other signals keep none between sends.
    void KeepLastEncoding();
    // Turns timing of files older than version 315 (1/30720 s ticks) into 46080 ticks through the sampled
    // bit stream. Only the part before a repeat marker survives, without separators.
    void ConvertOldTiming();

    // The X10 bytes of nSegment (-3: the last function entry with nothing after it but addresses; else
    // all), copied to pOut when given and not empty; returns their length.
    int GetX10Frames(BYTE* pOut, int nSegment) const;
    // Copies the Class 2 code to pOut when given; returns its length.
    int GetClass2Code(BYTE* pOut) const;
    // Replace part 1 / part 2 with n bytes; a null p changes nothing and returns 0. Return the new size.
    int SetX10Bytes(const BYTE* p, int n);
    int SetClass2Bytes(const BYTE* p, int n);

    // Empties the timing and sets the 5-byte UEI native code (type 0-15, code 0-4095, key, repeat 0-15).
    int SetUeiCode(BYTE nType, int nCode, BYTE nKey, BYTE nRepeat);
    BOOL GetUeiCode(int* pType, int* pCode, int* pKey, int* pRepeat) const;
    // -1 without native code, else the low four bits of its first byte.
    int GetNativeKind() const;

    // Carrier as a divider of 8 MHz; 0 = the carrier of the interface's band.
    int GetCarrier() const;
    // Returns the previous carrier; a negative n changes nothing.
    int SetCarrier(int n);
    // Duration of the last encoded transmission in ms (0 unless the encoder computes it).
    unsigned GetDurationMs() const;

    int GetSegmentCount() const;
    BOOL HasRepeatPart() const;
    int CountPulses() const;
    // Bit 4 of byte 2 of a 4-byte Class 2 code when nPart is 2, else -1.
    int GetClass2StateBit(int nPart) const;
    // Trim learned timing (IRTiming::TrimStart / TrimEnd); on success the native and short codes go.
    BOOL TrimStart(int nGap);
    BOOL TrimEnd(int nGap);

    // A send queue counts each entry naming the signal (+1 when queued, -1 when finished; never below 0),
    // and names itself as pHolder so that the signal can ask it to withdraw. A null signal is ignored.
    static void AddPendingSend(CIRSignal* pSignal, BOOL bAdd, ISignalHolder* pHolder);
    int GetPendingSends() const;

    // Loads by g_nConfigVersion; stores the version-339 fields. The short code, duration and pending
    // count are never stored.
    void Serialize(CArchive& ar) override;
    // The object body in the export stream; nothing unless the stream is storing.
    void Export(IExportWriter& ex) const;

protected:
    // The raw-format codecs, chosen by format code (the interface type number). DecodeRaw measures when
    // pOut is null; given pOut, it first empties the native and short codes and *pOut, then writes the
    // runs. EncodeRaw turns the timing into raw data (pOut null measures). Both return the length, 0 for a
    // format without codec. Called with m_csData held.
    int DecodeRaw(QByteArray* pOut, const BYTE* pRaw, int nLen, int nTimeBase, int nCarrier, int nType);
    int EncodeRaw(const QByteArray& timing, BYTE* pOut, int nTimeBase, int* pCarrier, int* pRepeat, int nRawMode,
                  int nType, int nSegment);

    QString m_strName;
    DWORD m_nTimeBase = 0; // clock of the ticks as recorded; conversions always use 46080
    QByteArray m_aClass2;
    QByteArray m_aX10;
    DWORD m_dwAux = 0; // carried along with part 0; nothing reads it
    QByteArray m_aTiming;
    QByteArray m_aNative;
    QByteArray m_aVerbatim; // empty or kVerbatimSize bytes
    mutable std::recursive_mutex m_csData;
    DWORD m_nDuration = 0; // ticks of the last encoded transmission
    LONG m_nCarrier = 0;

    // Every change of the timing or the short code calls it, under m_csData.
    void TimingChanged() { m_matchKey.Reset(); }

private:
    friend class CReceivedCode;

    // A driver measures an encode, then writes it with the same arguments: the writing call copies what the
    // measuring call made when everything the encoders read is unchanged, and lets it go.
    struct EncodeArguments {
        QByteArray timing;
        QByteArray native;
        int timeBase;
        int carrier; // as the encoder gets it: the signal's own when it has one
        int repeat;
        int rawMode;
        int type;
        int segment;
        bool operator==(const EncodeArguments&) const = default;
    };
    struct EncodeMemo {
        EncodeArguments arguments;
        QByteArray out;
        int carrierOut = 0;
        int repeatOut = 0;
        bool bDuration = false;
        DWORD duration = 0;
    };

    void ClearCodes();
    int SetPartBytes(QByteArray& part, const BYTE* p, int n);
    BOOL Trim(bool (*trim)(QByteArray&, int), int nGap);
    BOOL MatchesIR(const CIRSignal& stored) const;

    TPendingSends<ISignalHolder> m_pendingSends;
    std::optional<EncodeMemo> m_encodeMemo; // under m_csData
    bool m_bKeepEncoding = false;           // under m_csData
    mutable CMatchKey m_matchKey;           // built and reset under m_csData, read without it
};

// A received code read once to be matched with many stored signals: CIRSignal::Refuses of each, then Matches of
// those that do not refuse it. It refers to the signal, which must outlive it and stay unchanged meanwhile.
class CReceivedCode
{
public:
    explicit CReceivedCode(const CIRSignal& signal);
    const CIRSignal& Signal() const { return m_signal; }

private:
    friend class CIRSignal;
    const CIRSignal& m_signal;
    bool m_bShortCode = false; // matched by its short code, which the keys do not know
    qsizetype m_nTimingBytes = 0;
    QList<int> m_runs; // IRTiming::ReceivedRuns
};

// Reads a signal object from the archive (an object reference of the CIRSignal class, or null).
CArchive& operator>>(CArchive& ar, CIRSignal*& pSignal);
