#include "platform/Archive.h"

#include <QHash>
#include <mutex>
#include <variant>

int g_nConfigVersion = kCurrentConfigVersion;

namespace
{

constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000;
constexpr DWORD kMaxIndex = 0x3FFFFFFE;
constexpr BYTE kStringEscape = 0xFF;
constexpr WORD kUnicodeMark = 0xFFFE;

struct ClassRegistry {
    std::mutex mutex;
    QHash<QByteArray, const CRuntimeClass*> byName;
};

ClassRegistry& Registry()
{
    static ClassRegistry registry;
    return registry;
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; undefined codes map to themselves.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromCp1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        text[i] = QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c));
    }
    return text;
}

} // namespace

// What the counter has numbered so far: while storing, objects and classes to their index; while loading,
// index to the class or object it names (index 0 is the null object).
struct CArchive::Maps {
    QHash<const void*, DWORD> stored;
    DWORD nextIndex = 1;
    QList<std::variant<const CRuntimeClass*, CObject*>> loaded{static_cast<CObject*>(nullptr)};
    QList<CObject*> created;
};

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

void CRuntimeClass::Register(const CRuntimeClass* runtimeClass)
{
    std::lock_guard lock(Registry().mutex);
    Registry().byName.insert(QByteArray(runtimeClass->m_lpszClassName), runtimeClass);
}

const CRuntimeClass* CRuntimeClass::FromName(const QByteArray& name)
{
    std::lock_guard lock(Registry().mutex);
    return Registry().byName.value(name, nullptr);
}

CArchiveException::CArchiveException(Cause cause, const QString& detail)
    : std::runtime_error(detail.toStdString()), m_cause(cause)
{
}

CArchive::CArchive(const QByteArray& data) : m_data(data), m_loading(true), m_maps(std::make_shared<Maps>()) {}

CArchive::CArchive() : m_loading(false), m_maps(std::make_shared<Maps>()) {}

qsizetype CArchive::Remaining() const
{
    return m_data.size() - m_pos;
}

const QList<CObject*>& CArchive::LoadedObjects() const
{
    return m_maps->created;
}

void CArchive::Write(const void* p, qsizetype n)
{
    m_data.append(static_cast<const char*>(p), n);
}

void CArchive::Read(void* p, qsizetype n)
{
    if (n < 0 || n > Remaining())
        throw CArchiveException(
            CArchiveException::endOfFile,
            QStringLiteral("unexpected end of file at byte %1 (%2 bytes wanted)").arg(m_pos).arg(n));
    memcpy(p, m_data.constData() + m_pos, size_t(n));
    m_pos += n;
}

template <typename T> CArchive& CArchive::Put(T v)
{
    unsigned char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<std::make_unsigned_t<T>>(v) >> (8 * i));
    Write(bytes, sizeof(T));
    return *this;
}

template <typename T> CArchive& CArchive::Get(T& v)
{
    unsigned char bytes[sizeof(T)];
    Read(bytes, sizeof(T));
    std::make_unsigned_t<T> u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
    v = static_cast<T>(u);
    return *this;
}

CArchive& CArchive::operator<<(BYTE v)
{
    return Put(v);
}
CArchive& CArchive::operator<<(WORD v)
{
    return Put(v);
}
CArchive& CArchive::operator<<(DWORD v)
{
    return Put(v);
}
CArchive& CArchive::operator<<(LONG v)
{
    return Put(v);
}
CArchive& CArchive::operator<<(quint64 v)
{
    return Put(v);
}
CArchive& CArchive::operator<<(qint64 v)
{
    return Put(v);
}
CArchive& CArchive::operator>>(BYTE& v)
{
    return Get(v);
}
CArchive& CArchive::operator>>(WORD& v)
{
    return Get(v);
}
CArchive& CArchive::operator>>(DWORD& v)
{
    return Get(v);
}
CArchive& CArchive::operator>>(LONG& v)
{
    return Get(v);
}
CArchive& CArchive::operator>>(quint64& v)
{
    return Get(v);
}
CArchive& CArchive::operator>>(qint64& v)
{
    return Get(v);
}

CArchive& CArchive::operator<<(const QString& v)
{
    const qsizetype length = v.size();
    *this << kStringEscape << kUnicodeMark;
    if (length < 0xFF) {
        *this << BYTE(length);
    } else {
        *this << kStringEscape;
        if (length < 0xFFFE)
            *this << WORD(length);
        else
            *this << WORD(0xFFFF) << DWORD(length);
    }
    for (const QChar c : v)
        *this << WORD(c.unicode());
    return *this;
}

quint32 CArchive::ReadStringLength(bool& unicode)
{
    // A byte below 0xFF; else a word below 0xFFFF; else a 32-bit length. The word 0xFFFE is the Unicode
    // mark, after which the length starts over.
    unicode = false;
    BYTE byteLength = 0;
    *this >> byteLength;
    if (byteLength < 0xFF)
        return byteLength;
    WORD wordLength = 0;
    *this >> wordLength;
    if (wordLength == kUnicodeMark) {
        unicode = true;
        *this >> byteLength;
        if (byteLength < 0xFF)
            return byteLength;
        *this >> wordLength;
    }
    if (wordLength < 0xFFFF)
        return wordLength;
    DWORD dwordLength = 0;
    *this >> dwordLength;
    return dwordLength;
}

CArchive& CArchive::operator>>(QString& v)
{
    bool unicode = false;
    const quint32 length = ReadStringLength(unicode);
    const qsizetype bytes = qsizetype(length) * (unicode ? 2 : 1);
    if (bytes > Remaining())
        throw CArchiveException(
            CArchiveException::badCount,
            QStringLiteral("string of %1 characters at byte %2 runs past the end of the file").arg(length).arg(m_pos));
    if (unicode) {
        v.resize(length);
        for (quint32 i = 0; i < length; ++i) {
            WORD c = 0;
            *this >> c;
            v[i] = QChar(c);
        }
    } else {
        v = FromCp1252(m_data.mid(m_pos, bytes));
        m_pos += bytes;
    }
    return *this;
}

void CArchive::WriteCount(quint32 count)
{
    if (count < 0xFFFF)
        *this << WORD(count);
    else
        *this << WORD(0xFFFF) << DWORD(count);
}

quint32 CArchive::ReadCount(qsizetype elementSize)
{
    WORD small = 0;
    *this >> small;
    quint32 count = small;
    if (small == 0xFFFF) {
        DWORD big = 0;
        *this >> big;
        count = big;
    }
    if (qsizetype(count) * elementSize > Remaining())
        throw CArchiveException(
            CArchiveException::badCount,
            QStringLiteral("count %1 at byte %2 exceeds the %3 bytes left").arg(count).arg(m_pos).arg(Remaining()));
    return count;
}

void CArchive::SerializeBytes(QByteArray& bytes)
{
    if (IsStoring()) {
        WriteCount(quint32(bytes.size()));
        Write(bytes.constData(), bytes.size());
        return;
    }
    bytes.resize(ReadCount(1));
    Read(bytes.data(), bytes.size());
}

void CArchive::SerializeWords(QList<quint16>& words)
{
    if (IsStoring()) {
        WriteCount(quint32(words.size()));
        for (const quint16 w : words)
            *this << WORD(w);
        return;
    }
    words.resize(ReadCount(2));
    for (quint16& w : words)
        *this >> w;
}

void CArchive::SerializeDwords(QList<quint32>& dwords)
{
    if (IsStoring()) {
        WriteCount(quint32(dwords.size()));
        for (const quint32 d : dwords)
            *this << DWORD(d);
        return;
    }
    dwords.resize(ReadCount(4));
    for (quint32& d : dwords)
        *this >> d;
}

DWORD CArchive::NextIndex()
{
    if (m_maps->nextIndex > kMaxIndex)
        throw CArchiveException(CArchiveException::badIndex, QStringLiteral("too many objects in one file"));
    return m_maps->nextIndex++;
}

void CArchive::WriteIndexTag(DWORD index, DWORD bigFlag)
{
    if (index < kBigObjectTag)
        *this << WORD(bigFlag ? (kClassTag | index) : index);
    else
        *this << kBigObjectTag << DWORD(bigFlag | index);
}

void CArchive::WriteClass(const CRuntimeClass* runtimeClass)
{
    if (auto found = m_maps->stored.constFind(runtimeClass); found != m_maps->stored.constEnd()) {
        WriteIndexTag(*found, kBigClassTag);
        return;
    }
    const QByteArray name(runtimeClass->m_lpszClassName);
    *this << kNewClassTag << WORD(runtimeClass->m_wSchema) << WORD(name.size());
    Write(name.constData(), name.size());
    m_maps->stored.insert(runtimeClass, NextIndex());
}

void CArchive::WriteObject(const CObject* object)
{
    if (!object) {
        *this << kNullTag;
        return;
    }
    if (auto found = m_maps->stored.constFind(object); found != m_maps->stored.constEnd()) {
        WriteIndexTag(*found, 0);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Numbered before its fields, so children that refer back to it find it.
    m_maps->stored.insert(object, NextIndex());
    const_cast<CObject*>(object)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClass(WORD tag, DWORD bigTag)
{
    if (tag == kNewClassTag) {
        WORD schema = 0;
        WORD nameLength = 0;
        *this >> schema >> nameLength;
        if (nameLength > Remaining())
            throw CArchiveException(CArchiveException::endOfFile, QStringLiteral("class name runs past the end"));
        const QByteArray name = m_data.mid(m_pos, nameLength);
        m_pos += nameLength;
        const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(name);
        if (!runtimeClass || !runtimeClass->m_pfnCreateObject)
            throw CArchiveException(CArchiveException::badClass,
                                    QStringLiteral("unknown class \"%1\"").arg(QString::fromLatin1(name)));
        m_maps->loaded.append(runtimeClass);
        NextIndex();
        return runtimeClass;
    }
    const DWORD index = bigTag & ~kBigClassTag;
    if (index == 0 || index >= DWORD(m_maps->loaded.size()) ||
        !std::holds_alternative<const CRuntimeClass*>(m_maps->loaded[index]))
        throw CArchiveException(CArchiveException::badIndex, QStringLiteral("bad class index %1").arg(index));
    return std::get<const CRuntimeClass*>(m_maps->loaded[index]);
}

CObject* CArchive::ReadObject(const CRuntimeClass* expectedClass)
{
    WORD tag = 0;
    *this >> tag;
    DWORD bigTag = 0;
    if (tag == kBigObjectTag)
        *this >> bigTag;
    else
        bigTag = (DWORD(tag & kClassTag) << 16) | (tag & ~kClassTag);

    if (!(bigTag & kBigClassTag)) {
        if (bigTag >= DWORD(m_maps->loaded.size()) || !std::holds_alternative<CObject*>(m_maps->loaded[bigTag]))
            throw CArchiveException(CArchiveException::badIndex, QStringLiteral("bad object index %1").arg(bigTag));
        CObject* object = std::get<CObject*>(m_maps->loaded[bigTag]);
        if (object && expectedClass && !object->IsKindOf(expectedClass))
            throw CArchiveException(CArchiveException::badClass, QStringLiteral("object %1 is a %2, not a %3")
                                                                     .arg(bigTag)
                                                                     .arg(object->GetRuntimeClass()->m_lpszClassName)
                                                                     .arg(expectedClass->m_lpszClassName));
        return object;
    }

    const CRuntimeClass* runtimeClass = ReadClass(tag, bigTag);
    if (expectedClass && !runtimeClass->IsDerivedFrom(expectedClass))
        throw CArchiveException(CArchiveException::badClass, QStringLiteral("a %1 where a %2 belongs")
                                                                 .arg(runtimeClass->m_lpszClassName)
                                                                 .arg(expectedClass->m_lpszClassName));
    CObject* object = runtimeClass->CreateObject();
    m_maps->created.append(object);
    m_maps->loaded.append(object);
    NextIndex();
    object->Serialize(*this);
    return object;
}

IMPLEMENT_SERIAL(CObArray, CObject, kCurrentSchema)

void CObArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(quint32(m_items.size()));
        for (const CObject* item : m_items)
            ar.WriteObject(item);
        return;
    }
    // Each reference takes at least its 16-bit tag.
    const quint32 count = ar.ReadCount(2);
    m_items.clear();
    m_items.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        m_items.append(ar.ReadObject(RUNTIME_CLASS(CObject)));
}
