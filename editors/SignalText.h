#pragma once
// The text forms in which a signal's IR timing is read and typed by hand: Pronto hex, the iTach "sendir" line
// and the program's own byte list (the carrier divider, then every timing byte as stored, comma-separated).
#include <QByteArray>
#include <QString>
#include <optional>

class CIRSignal;

enum class SignalTextForm { ByteList, Pronto, Sendir };

// The Pronto frequency word is this divided by the carrier frequency.
constexpr int kProntoTextTimeBase = 4145146;

// 1 Pronto, 2 "sendir", any other value the byte list.
SignalTextForm TextFormOfMode(int nMode);

// The signal's whole timing (separators and the repeat marker included) in the form. *pCarrier is the carrier
// handed to the encoders, replaced by the signal's own when it has one. A timing the Pronto or "sendir" form
// cannot show (none, or only a UEI code) gives an empty text; the byte list then holds the carrier alone.
QString SignalToText(CIRSignal& signal, SignalTextForm form, int nTimeBase, int* pCarrier);

// The numbers of a byte list: the first is the carrier, each further one a byte (its low 8 bits). Empty
// tokens, blank ones among them, are skipped. Nothing when a token does not read as a whole decimal number.
struct SignalByteList {
    std::optional<int> carrier;
    QByteArray bytes;
};
std::optional<SignalByteList> ParseSignalByteList(const QString& text);

// Replaces the signal's timing by the text. A Pronto or "sendir" text must first decode to something in a
// trial; a byte list must read throughout; it also sets the carrier (a negative one leaves it) and empties the
// native and short codes. False, the signal untouched, when the text is refused.
bool TextToSignal(const QString& text, SignalTextForm form, int nTimeBase, int nCarrier, CIRSignal& signal);

// What is wrong with a text that TextToSignal refused, naming the word at fault and its place among the words
// (counted from 1); the span is that word in the text, or the last word of a text that was cut short.
struct SignalTextFault {
    QString message;
    qsizetype start = 0;
    qsizetype length = 0;
};
SignalTextFault FindSignalTextFault(const QString& text, SignalTextForm form);
