#include "drivers/ConstantTables.h"

#include <boost/regex.hpp>
#include <optional>

QList<RES_ICON_ENTRY> g_pResIconMap;
int g_nResIconCount = 0;
QList<RES_ICON_ENTRY> g_pPackIconMap;
int g_nPackIconCount = 0;
QList<TYPE_CODE_ENTRY> g_pTypeCodeTable;
int g_nTypeCodeCount = 0;
DWORD g_nMaxTypeCode = 0;
int g_iTypeCodeUserValue = 0;
int g_iTypeCodeOther = 0;
int g_iTypeCodePower = 0;

namespace
{

constexpr int kRowUserValue = 45;
constexpr int kRowOther = 58;
constexpr int kRowPower = 27;

// Reads the fields of one list item the way the formats "%[^,] , %u" and "%[^,] , %x , %u" do: a blank in
// the format skips any white space, a text field takes everything up to the next comma and fails when that
// does not fit its buffer. Every step fails once one has failed, so the fields after it stay zero.
class CFieldScanner
{
public:
    explicit CFieldScanner(const QString& text) : m_text(text) {}

    bool Text(int maxChars, QString* out)
    {
        const qsizetype comma = m_text.indexOf(',', m_pos);
        const qsizetype end = comma < 0 ? m_text.size() : comma;
        if (!m_ok || end == m_pos || end - m_pos > maxChars)
            return m_ok = false;
        *out = m_text.mid(m_pos, end - m_pos);
        m_pos = end;
        return true;
    }

    bool Comma()
    {
        SkipSpace();
        if (!m_ok || m_pos >= m_text.size() || m_text[m_pos] != ',')
            return m_ok = false;
        ++m_pos;
        return true;
    }

    bool Unsigned(DWORD* out) { return Number(10, out); }
    bool Hex(DWORD* out) { return Number(16, out); }

private:
    void SkipSpace()
    {
        while (m_pos < m_text.size() && IsCSpace(m_text[m_pos]))
            ++m_pos;
    }

    static bool IsCSpace(QChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    static int Digit(QChar c, int base)
    {
        const char16_t u = c.toLower().unicode();
        const int value = (u >= '0' && u <= '9') ? u - '0' : (u >= 'a' && u <= 'f') ? u - 'a' + 10 : -1;
        return value < base ? value : -1;
    }

    // A sign is allowed and a negative value wraps, as the C conversions do; "%x" takes a 0x prefix.
    bool Number(int base, DWORD* out)
    {
        SkipSpace();
        if (!m_ok)
            return false;
        bool negative = false;
        if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            negative = m_text[m_pos++] == '-';
        if (base == 16 && m_pos + 2 < m_text.size() && m_text[m_pos] == '0' && m_text[m_pos + 1].toLower() == 'x' &&
            Digit(m_text[m_pos + 2], 16) >= 0)
            m_pos += 2;
        DWORD value = 0;
        const qsizetype start = m_pos;
        for (int digit; m_pos < m_text.size() && (digit = Digit(m_text[m_pos], base)) >= 0; ++m_pos)
            value = value * DWORD(base) + DWORD(digit);
        if (m_pos == start)
            return m_ok = false;
        *out = negative ? 0u - value : value;
        return true;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// The inner texts of the rows of the list with the given id, the header item skipped; none when the text
// holds no such list. A row needs a comma; the expressions are searched as Perl expressions where '.' also
// matches line ends.
std::optional<QList<QString>> ListRows(const QString& text, const wchar_t* listId)
{
    const boost::wregex list(std::wstring(LR"(<ol\s*id=")") + listId +
                             LR"("\h*>\s*<li>.+?,\s*.+?</li>\s*(.+?)\s*</ol>)");
    static const boost::wregex row(LR"((<li>(.+?,\s*.+?)</li>\s*))");
    const std::wstring wide = text.toStdWString();
    boost::wsmatch listMatch;
    if (!boost::regex_search(wide, listMatch, list))
        return std::nullopt;
    const std::wstring rowText = listMatch.str(1);
    QList<QString> rows;
    for (boost::wsregex_iterator it(rowText.begin(), rowText.end(), row), end; it != end; ++it)
        rows.append(QString::fromStdWString(it->str(2)));
    return rows;
}

} // namespace

QString HtmlResourceText(const QByteArray& data)
{
    if (data.size() >= 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE) {
        QString text;
        text.reserve(data.size() / 2);
        for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
            const char16_t unit = char16_t(uchar(data[i]) | (uchar(data[i + 1]) << 8));
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return text;
    }
    const qsizetype end = data.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? data : data.left(end));
}

BOOL ParseIconMap(QList<RES_ICON_ENTRY>* pMap, int* pnCount, const QString& text)
{
    pMap->clear();
    *pnCount = 0;
    const auto rows = ListRows(text, L"ResIconMap");
    if (!rows)
        return true;
    for (const QString& row : *rows) {
        RES_ICON_ENTRY entry;
        CFieldScanner scan(row);
        if (scan.Text(kIconNameMaxChars, &entry.szName) && scan.Comma())
            scan.Unsigned(&entry.nTypeCode);
        pMap->append(entry);
    }
    *pnCount = int(pMap->size());
    return true;
}

BOOL ParseTypeCodeTable(const QString& text)
{
    g_pTypeCodeTable.clear();
    g_nTypeCodeCount = 0;
    const auto rows = ListRows(text, L"TypeCodeTable");
    if (!rows)
        return true;
    for (const QString& row : *rows) {
        TYPE_CODE_ENTRY entry;
        DWORD flags = 0;
        CFieldScanner scan(row);
        if (scan.Text(kTypeLabelMaxChars, &entry.szLabel) && scan.Comma() && scan.Hex(&flags)) {
            entry.nFlags = BYTE(flags);
            if (scan.Comma())
                scan.Unsigned(&entry.nCode);
        }
        if (entry.nCode > g_nMaxTypeCode && entry.nCode < kTypeCodeUserValue)
            g_nMaxTypeCode = entry.nCode;
        g_pTypeCodeTable.append(entry);
    }
    g_nTypeCodeCount = int(g_pTypeCodeTable.size());
    g_iTypeCodeUserValue = g_nTypeCodeCount > kRowUserValue ? kRowUserValue : 0;
    g_iTypeCodeOther = g_nTypeCodeCount > kRowOther ? kRowOther : 0;
    g_iTypeCodePower = g_nTypeCodeCount > kRowPower ? kRowPower : 0;
    return true;
}
