#include "platform/IniFile.h"

#include <QList>

namespace
{

const QString kGeneral = QStringLiteral("General");

bool IsHexDigit(char16_t ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Names keep letters, digits, '_', '-' and '.'; '/' becomes '\'; everything else is '%XX' or '%UXXXX'.
QString EscapeName(const QString& name)
{
    QString out;
    for (const QChar qch : name) {
        const char16_t ch = qch.unicode();
        if (ch == '/')
            out += '\\';
        else if ((ch < 0x80 && qch.isLetterOrNumber()) || ch == '_' || ch == '-' || ch == '.')
            out += qch;
        else if (ch <= 0xFF)
            out += QStringLiteral("%%1").arg(uint(ch), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QStringLiteral("%U%1").arg(uint(ch), 4, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString UnescapeName(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == '\\') {
            out += '/';
            continue;
        }
        const bool wide = ch == '%' && i + 1 < text.size() && text[i + 1] == 'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype start = i + (wide ? 2 : 1);
        bool ok = false;
        const uint code = ch == '%' && start + digits <= text.size() ? text.mid(start, digits).toUInt(&ok, 16) : 0;
        if (ok) {
            out += QChar(char16_t(code));
            i = start + digits - 1;
        } else {
            out += ch;
        }
    }
    return out;
}

// As QSettings writes a text: a leading '@' doubled, control characters and quotes escaped, the whole in
// quotes when it holds ';', ',' or '=' or begins or ends with a space.
QString EscapeValue(const QString& value)
{
    const QString text = value.startsWith('@') ? '@' + value : value;
    QString out;
    bool quote = false;
    bool hexFollows = false; // a hex digit after "\x.." would be read as part of it
    for (const QChar qch : text) {
        const char16_t ch = qch.unicode();
        quote = quote || ch == ';' || ch == ',' || ch == '=';
        if (hexFollows && IsHexDigit(ch)) {
            out += QStringLiteral("\\x%1").arg(uint(ch), 0, 16);
            continue;
        }
        hexFollows = false;
        static const QString kNamed = QStringLiteral("\a\b\f\n\r\t\v");
        if (const qsizetype named = kNamed.indexOf(qch); named >= 0) {
            out += '\\';
            out += QStringLiteral("abfnrtv")[named];
        } else if (ch == '"' || ch == '\\') {
            out += '\\';
            out += qch;
        } else if (ch <= 0x1F) {
            out += QStringLiteral("\\x%1").arg(uint(ch), 0, 16);
            hexFollows = true;
        } else {
            out += qch;
        }
    }
    if (quote || out.startsWith(' ') || out.endsWith(' '))
        return '"' + out + '"';
    return out;
}

// The character of the escape at text[i] (after the backslash); i moves to its last character.
QChar UnescapeOne(QStringView text, qsizetype& i)
{
    static const QString kEscapes = QStringLiteral("abfnrtv\"?'\\");
    static const QString kEscaped = QStringLiteral("\a\b\f\n\r\t\v\"?'\\");
    if (const qsizetype named = kEscapes.indexOf(text[i]); named >= 0)
        return kEscaped[named];
    const bool hex = text[i] == 'x';
    const qsizetype start = hex ? i + 1 : i;
    qsizetype end = start;
    const auto isDigit = [hex](QChar ch) { return hex ? IsHexDigit(ch.unicode()) : ch >= '0' && ch <= '7'; };
    while (end < text.size() && end - start < (hex ? 4 : 3) && isDigit(text[end]))
        ++end;
    if (end == start)
        return QChar(); // an unknown escape: the character is dropped
    i = end - 1;
    return QChar(char16_t(text.mid(start, end - start).toUInt(nullptr, hex ? 16 : 8)));
}

// A value as QSettings reads it: quotes group, backslashes escape, spaces around an unquoted value are
// dropped, and so are those around the commas of a list ("a, b" reads "a,b"). A ';' outside quotes starts a
// comment where it begins the value or follows a space, so that "tv.lan;remote.lan" written by hand stays.
QString UnescapeValue(QStringView text)
{
    QString out;
    bool quoted = false;
    bool skipSpaces = true; // at the start, after a closing quote and after a comma
    qsizetype keep = 0;     // how much trailing spaces may not eat: quoted or escaped text
    const auto chopSpaces = [&] {
        while (out.size() > keep && out.endsWith(' '))
            out.chop(1);
    };
    const auto escape = [&](qsizetype& i) {
        if (++i < text.size()) {
            if (const QChar c = UnescapeOne(text, i); !c.isNull())
                out += c;
        }
        keep = out.size();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == '"') {
            quoted = !quoted;
            keep = out.size();
            skipSpaces = !quoted;
        } else if (quoted) {
            if (ch == '\\')
                escape(i);
            else
                out += ch;
            keep = out.size();
        } else if (ch.isSpace() && skipSpaces) {
            continue;
        } else if (ch == ';' && (i == 0 || text[i - 1].isSpace())) {
            break;
        } else if (ch == ',') {
            chopSpaces();
            out += ch;
            keep = out.size();
            skipSpaces = true;
        } else {
            skipSpaces = false;
            if (ch == '\\')
                escape(i);
            else
                out += ch;
        }
    }
    chopSpaces();
    if (out.startsWith(QStringLiteral("@@")))
        out.remove(0, 1);
    return out;
}

} // namespace

std::optional<IniValues> ParseIni(const QByteArray& bytes, int* badLine)
{
    IniValues values;
    QString group;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0) {
                if (badLine)
                    *badLine = int(n + 1);
                return std::nullopt;
            }
            const QString name = line.mid(1, close - 1).trimmed();
            group = name.compare(kGeneral, Qt::CaseInsensitive) == 0         ? QString()
                    : name.compare('%' + kGeneral, Qt::CaseInsensitive) == 0 ? kGeneral
                                                                             : UnescapeName(name);
        } else if (equals > 0) {
            const QString name = UnescapeName(QStringView(line).left(equals).trimmed());
            values.insert(group.isEmpty() ? name : group + '/' + name,
                          UnescapeValue(QStringView(line).mid(equals + 1)));
        } else {
            if (badLine)
                *badLine = int(n + 1);
            return std::nullopt;
        }
    }
    return values;
}

QByteArray SerializeIni(const IniValues& values)
{
    QMap<QString, QString> groups; // group name (empty for none) -> its lines
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf('/');
        const QString group = slash < 0 ? QString() : it.key().left(slash);
        groups[group] += EscapeName(it.key().mid(slash + 1)) + '=' + EscapeValue(it.value()) + '\n';
    }
    QString out;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (!out.isEmpty())
            out += '\n';
        const QString& group = it.key();
        out += '[' +
               (group.isEmpty()                                     ? kGeneral
                : group.compare(kGeneral, Qt::CaseInsensitive) == 0 ? '%' + kGeneral
                                                                    : EscapeName(group)) +
               "]\n" + it.value();
    }
    return out.toUtf8();
}
