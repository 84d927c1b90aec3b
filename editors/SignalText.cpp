/*
 * Converts an IR signal to and from three text forms and explains why a text could not be read.
 * The byte list is written and parsed here, while the Pronto and sendir forms go through the
 * signal's own Encode and Decode. FindSignalTextFault is meant for a text TextToSignal has
 * refused: it splits the text again, keeping each word's position, and reports the first word that
 * breaks the form's rules, so its delimiters and checks must stay in step with the readers.
 */
#include "editors/SignalText.h"

#include "drivers/IRSignal.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <cctype>

namespace
{

int FormatCode(SignalTextForm form)
{
    return form == SignalTextForm::Sendir ? DTYPE_ITACH : DTYPE_UIRT;
}

// Separators as pulses (raw mode 1) and every byte (segment -4), so that the text holds the whole signal. A
// "sendir" line that asks for no repeats has its offset ignored when read, so a signal with a repeat part asks
// for one, and the repeat marker reads back.
QString EncodedText(CIRSignal& signal, int nType, int nTimeBase, int* pCarrier)
{
    const int nRepeats = signal.HasRepeatPart() ? 1 : 0;
    int nRepeat = nRepeats;
    // With no buffer, Encode serves to give the length needed. It takes nRepeat by address, so the
    // value is set again before the second call.
    const int nLength = signal.Encode(nullptr, nTimeBase, pCarrier, &nRepeat, 1, nType, -4);
    if (nLength < 1)
        return {};
    QByteArray buffer(nLength + 1, '\0');
    nRepeat = nRepeats;
    signal.Encode(reinterpret_cast<BYTE*>(buffer.data()), nTimeBase, pCarrier, &nRepeat, 1, nType, -4);
    // The text ends at its NUL; the line end of a "sendir" text is not worth a blank line in the edit box.
    QByteArray text(buffer.constData());
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    return QString::fromLocal8Bit(text);
}

// A word of a typed text and where it stands.
struct TextWord {
    QString text;
    qsizetype start;
};

// Runs of delimiters yield no empty words, and start counts in the original text so that the edit
// can select the word: "a,,b" gives a at 0 and b at 3.
QList<TextWord> WordsOf(const QString& text, bool (*isDelimiter)(QChar))
{
    QList<TextWord> words;
    for (qsizetype i = 0; i < text.size();) {
        if (isDelimiter(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && !isDelimiter(text[i]))
            ++i;
        words.append({text.mid(start, i - start), start});
    }
    return words;
}

// The Pronto decoder skips every character below '0'; the "sendir" reader splits as strtok does.
bool IsProntoDelimiter(QChar c)
{
    // Spaces, line breaks, commas and hyphens all lie below '0'; letters and the colon do not and
    // stay in the word.
    return c < QLatin1Char('0');
}

bool IsSendirDelimiter(QChar c)
{
    return c == u',' || c == u'-' || c == u'\r' || c == u'\n';
}

bool IsByteListDelimiter(QChar c)
{
    return c == u',';
}

SignalTextFault FaultAt(const QList<TextWord>& words, qsizetype index, const QString& what)
{
    const TextWord& word = words[index];
    // The two-argument arg() fills both places in one pass, so a percent sign in the typed word is
    // not taken for a placeholder.
    return {QStringLiteral("Word %1, \"%2\", %3").arg(index + 1).arg(word.text, what), word.start,
            word.text.size()};
}

// A text that ends before the words it needs.
SignalTextFault CutShort(const QList<TextWord>& words, const QString& needed)
{
    const TextWord& last = words.constLast();
    return {QStringLiteral("The code is cut short: it ends at word %1, \"%2\", %3")
                .arg(words.size())
                .arg(last.text, needed),
            last.start, last.text.size()};
}

bool IsProntoWord(const QString& word)
{
    // The range test comes first because std::isxdigit is undefined for values beyond unsigned
    // char.
    return word.size() == 4 && std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 0x80 && std::isxdigit(c.unicode()); });
}

SignalTextFault ProntoFault(const QList<TextWord>& words)
{
    // Every word is checked before any is converted, so the conversions below cannot fail. The
    // caller has ruled out an empty list, which words[0] relies on.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!IsProntoWord(words[i].text))
            return FaultAt(words, i, QStringLiteral("is not four hexadecimal digits."));
    }
    if (words[0].text.toUInt(nullptr, 16) != 0)
        return FaultAt(words, 0, QStringLiteral("should be 0000: only a learned code can be read."));
    if (words.size() < 4)
        return CutShort(words, QStringLiteral("before the four words that start every code."));
    if (words[1].text.toUInt(nullptr, 16) == 0)
        return FaultAt(words, 1, QStringLiteral("gives no carrier frequency."));
    const qsizetype once = words[2].text.toUInt(nullptr, 16);
    const qsizetype repeat = words[3].text.toUInt(nullptr, 16);
    // Each pair is two words after the four of the header: 0022 and 0002 announce 34 and 2 pairs,
    // so 4 + 2 * 36 = 76 words are needed.
    const qsizetype needed = 4 + 2 * (once + repeat);
    if (words.size() < needed)
        return CutShort(words, QStringLiteral("but words 3 and 4 announce %1 and %2 pairs, which take %3 words.")
                                   .arg(once)
                                   .arg(repeat)
                                   .arg(needed));
    // Reached when the words look right but the decoder still found nothing; there is no single
    // word to select.
    return {QStringLiteral("The code holds no timing."), 0, 0};
}

SignalTextFault SendirFault(const QList<TextWord>& words)
{
    constexpr int kFrequencyWord = 3;
    constexpr int kFirstValueWord = 6;
    if (words[0].text != QLatin1String("sendir"))
        return FaultAt(words, 0, QStringLiteral("should be sendir."));
    if (words.size() <= kFirstValueWord)
        return CutShort(words, QStringLiteral("before the timing values, which start at word 7."));
    bool ok = false;
    if (words[kFrequencyWord].text.trimmed().toUInt(&ok) == 0 || !ok)
        return FaultAt(words, kFrequencyWord, QStringLiteral("is no carrier frequency."));
    return FaultAt(words, kFirstValueWord, QStringLiteral("starts no timing that can be read."));
}

// Blank words are skipped as the list is read, so they take no place.
SignalTextFault ByteListFault(QList<TextWord> words)
{
    // Positions in the text survive the removal, only the numbering closes up: in "38, ,x" the x
    // is word 2 but is still selected at index 5.
    words.removeIf([](const TextWord& word) { return word.text.trimmed().isEmpty(); });
    for (qsizetype i = 0; i < words.size(); ++i) {
        bool ok = false;
        // The same conversion as in ParseSignalByteList, so the word found is the one that stopped
        // the parser.
        words[i].text.trimmed().toInt(&ok, 10);
        if (!ok)
            return FaultAt(words, i, QStringLiteral("is not a whole decimal number."));
    }
    return {};
}

QString ByteListText(const CIRSignal& signal)
{
    QByteArray timing;
    signal.GetData(timing, 0);
    QStringList numbers{QString::number(signal.GetCarrier())};
    // The cast to BYTE keeps values in 0 to 255; a signed char holding 0xC8 would print as -56
    // instead of 200.
    for (const char b : timing)
        numbers.append(QString::number(BYTE(b)));
    return numbers.join(QLatin1Char(','));
}

} // namespace

SignalTextForm TextFormOfMode(int nMode)
{
    switch (nMode) {
    case 1:
        return SignalTextForm::Pronto;
    case 2:
        return SignalTextForm::Sendir;
    default:
        return SignalTextForm::ByteList;
    }
}

QString SignalToText(CIRSignal& signal, SignalTextForm form, int nTimeBase, int* pCarrier)
{
    if (form == SignalTextForm::ByteList)
        return ByteListText(signal);
    return EncodedText(signal, FormatCode(form), nTimeBase, pCarrier);
}

// The first number is the carrier, kept whole; later ones are cut to their low 8 bits.
// "206,300,,-1" gives carrier 206 and the bytes 44 and 255. A blank text gives an empty list
// without a carrier, not a failure.
std::optional<SignalByteList> ParseSignalByteList(const QString& text)
{
    SignalByteList list;
    for (const QString& token : text.split(QLatin1Char(','))) {
        const QString number = token.trimmed();
        if (number.isEmpty())
            continue;
        bool ok = false;
        const int value = number.toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        if (!list.carrier)
            list.carrier = value;
        else
            list.bytes.append(char(value & 0xFF));
    }
    return list;
}

bool TextToSignal(const QString& text, SignalTextForm form, int nTimeBase, int nCarrier, CIRSignal& signal)
{
    if (form == SignalTextForm::ByteList) {
        const std::optional<SignalByteList> list = ParseSignalByteList(text);
        if (!list)
            return false;
        if (list->carrier)
            signal.SetCarrier(*list->carrier);
        signal.SetData(list->bytes, 0, false, true);
        return true;
    }
    // The length handed on is the encoded text's, which is longer than its character count where the text
    // holds characters beyond ASCII.
    const QByteArray raw = text.toLocal8Bit();
    const auto* pRaw = reinterpret_cast<const BYTE*>(raw.constData());
    // Decoding into a throwaway signal first keeps the caller's signal unchanged when the text is
    // refused.
    CIRSignal trial;
    if (trial.Decode(pRaw, int(raw.size()), 0, 0, nTimeBase, nCarrier, FormatCode(form)) < 1)
        return false;
    signal.Decode(pRaw, int(raw.size()), 0, 0, nTimeBase, nCarrier, FormatCode(form));
    return true;
}

SignalTextFault FindSignalTextFault(const QString& text, SignalTextForm form)
{
    switch (form) {
    case SignalTextForm::ByteList:
        return ByteListFault(WordsOf(text, IsByteListDelimiter));
    case SignalTextForm::Pronto:
    case SignalTextForm::Sendir:
        break;
    }
    const bool bPronto = form == SignalTextForm::Pronto;
    const QList<TextWord> words = WordsOf(text, bPronto ? IsProntoDelimiter : IsSendirDelimiter);
    // Both fault finders below read words[0], so an empty list must end here; ByteListFault copes
    // with one by itself.
    if (words.isEmpty())
        return {QStringLiteral("There is no code to read."), 0, 0};
    return bPronto ? ProntoFault(words) : SendirFault(words);
}
