// A signal typed in as text, as the manual signal entry takes it: byte 0 picks the form (Pronto hex,
// "sendir" text or the comma-separated byte list) and the carrier handed to the codecs; the rest is the text.
// A Pronto or "sendir" text that decodes replaces the signal; a byte list replaces the timing unchecked. The
// signal is then shown again in both text forms (measured, then written), and each text shown is read back.
#include "FuzzCheck.h"
#include "drivers/DongleTypes.h"
#include "drivers/IRSignal.h"
#include "drivers/TextTokens.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace
{

constexpr int kEntryTimeBase = 4145146;
constexpr char kGuard = char(0xA5);
const int kCarriers[] = {0, 1, 210, 0xFFFF};

// The text of the signal in that form with its terminating NUL, as the entry shows it; empty when the signal
// has no such text.
QByteArray ShownText(CIRSignal& signal, int format, int carrier)
{
    int repeat = 0;
    const int measured = signal.Encode(nullptr, kEntryTimeBase, &carrier, &repeat, 1, format, -4);
    FUZZ_CHECK(measured >= 0);
    if (measured < 1)
        return {};
    QByteArray buffer(measured + 64, kGuard);
    const int written =
        signal.Encode(reinterpret_cast<BYTE*>(buffer.data()), kEntryTimeBase, &carrier, &repeat, 1, format, -4);
    FUZZ_CHECK(written == measured);
    FUZZ_CHECK(buffer.mid(written) == QByteArray(64, kGuard));
    FUZZ_CHECK(buffer[written - 1] == '\0');
    return buffer.left(written - 1);
}

int DecodeText(CIRSignal& signal, const QByteArray& text, int format, int carrier)
{
    return signal.Decode(reinterpret_cast<const BYTE*>(text.constData()), int(text.size()), 0, 0, kEntryTimeBase,
                         carrier, format);
}

// The byte list: the carrier, then one timing byte per number (its low 8 bits).
void TakeByteList(CIRSignal& signal, const QByteArray& text)
{
    const QList<QByteArray> tokens = SplitTokens(text, ",");
    if (tokens.isEmpty()) {
        signal.SetData({}, 0, false, true);
        return;
    }
    signal.SetCarrier(std::atoi(tokens[0].constData()));
    QByteArray timing;
    for (qsizetype i = 1; i < tokens.size(); ++i)
        timing.append(char(std::atoi(tokens[i].constData())));
    signal.SetData(timing, 0, false, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int form = data[0] % 3;
    const int carrier = kCarriers[(data[0] >> 2) % std::size(kCarriers)];
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    CIRSignal signal;
    if (form == 2) {
        TakeByteList(signal, text);
    } else {
        const int format = form == 0 ? DTYPE_UIRT : DTYPE_ITACH;
        CIRSignal trial;
        if (DecodeText(trial, text, format, carrier) < 1)
            return 0;
        FUZZ_CHECK(DecodeText(signal, text, format, carrier) > 0);
    }
    // A timing that ends in a mark shows as Pronto text of no pairs, which the entry then refuses: the
    // format counts pairs at their spaces. So the text shown is only checked for its form, and is then taken
    // again as if OK were pressed on it.
    for (const int format : {DTYPE_UIRT, DTYPE_ITACH}) {
        const QByteArray shown = ShownText(signal, format, carrier);
        CIRSignal again;
        FUZZ_CHECK(DecodeText(again, shown, format, carrier) >= 0);
    }
    return 0;
}
