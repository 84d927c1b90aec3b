#include "editors/SignalText.h"

#include "drivers/IRSignal.h"

#include <QList>
#include <QStringList>

namespace
{

int FormatCode(SignalTextForm form)
{
    return form == SignalTextForm::Sendir ? DTYPE_ITACH : DTYPE_UIRT;
}

// Separators as pulses (raw mode 1) and every byte (segment -4), so that the text holds the whole signal.
QString EncodedText(CIRSignal& signal, int nType, int nTimeBase, int* pCarrier)
{
    int nRepeat = 0;
    const int nLength = signal.Encode(nullptr, nTimeBase, pCarrier, &nRepeat, 1, nType, -4);
    if (nLength < 1)
        return {};
    QByteArray buffer(nLength + 1, '\0');
    nRepeat = 0;
    signal.Encode(reinterpret_cast<BYTE*>(buffer.data()), nTimeBase, pCarrier, &nRepeat, 1, nType, -4);
    // The text ends at its NUL; the line end of a "sendir" text is not worth a blank line in the edit box.
    QByteArray text(buffer.constData());
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    return QString::fromLocal8Bit(text);
}

QString ByteListText(const CIRSignal& signal)
{
    QByteArray timing;
    signal.GetData(timing, 0);
    QStringList numbers{QString::number(signal.GetCarrier())};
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
    CIRSignal trial;
    if (trial.Decode(pRaw, int(raw.size()), 0, 0, nTimeBase, nCarrier, FormatCode(form)) < 1)
        return false;
    signal.Decode(pRaw, int(raw.size()), 0, 0, nTimeBase, nCarrier, FormatCode(form));
    return true;
}
