/*
 * Turns graphs of objects into a little-endian byte stream and back. Storing appends to one byte
 * array, while loading moves a position through it, with every read passing the bounds check in
 * Take. Classes and objects share one index counter and are numbered at first appearance, so
 * loading has to count at exactly the points where storing did. Class names resolve through a
 * process-wide registry, which has to be filled before a load. A load also lists the objects it
 * makes in creation order, which lets a failed load be undone by DeleteLoadedObjects.
 */
#include "platform/Archive.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QtEndian>
#include <cstring>
#include <mutex>
#include <utility>
#include <variant>

int g_nConfigVersion = kCurrentConfigVersion;
CArchive* g_pArchive = nullptr;

namespace
{

// The 16-bit tags divide up as 0 for null, 0x0001-0x7FFE for an object index, 0x7FFF for a 32-bit
// tag that follows, 0x8001-0xFFFE for a class index and 0xFFFF for a class named here for the
// first time.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
// The class flag of the 32-bit form is kClassTag shifted up by 16 bits, so ReadObject can bring
// both forms to one layout.
constexpr DWORD kBigClassTag = 0x80000000;
// The first index that readers of the format refuse.
constexpr DWORD kIndexLimit = 0x3FFFFFFE;
constexpr BYTE kStringEscape = 0xFF;
constexpr WORD kUnicodeMark = 0xFFFE;
constexpr WORD kWordEscape = 0xFFFF;

struct ClassRegistry {
    ClassRegistry() { byName.insert(RUNTIME_CLASS(CObArray)->m_lpszClassName, RUNTIME_CLASS(CObArray)); }
    std::mutex mutex;
    QHash<QByteArray, const CRuntimeClass*> byName;
};

// A function-local static is built on first use, so classes can be registered whatever the order
// in which globals are initialised.
ClassRegistry& Registry()
{
    static ClassRegistry registry;
    return registry;
}

// The objects that DeleteLoadedObjects on this thread has yet to delete; an object deleted meanwhile by its
// owner leaves the set.
thread_local QSet<const CObject*>* t_pendingDeletes = nullptr;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; its five undefined codes map to themselves.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives one character per byte: 0x80 takes table entry 0 and becomes U+20AC, while 0xE9 lies
// outside the table's range and stays U+00E9.
QString FromCp1252(const char* bytes, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and miss the range test
        // without this cast.
        const uchar c = uchar(bytes[i]);
        text[i] = QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c));
    }
    return text;
}

template <typename T> void SerializeList(CArchive& ar, QList<T>& list)
{
    if (ar.IsStoring()) {
        ar.WriteCount(quint32(list.size()));
        // as_const keeps the loop from detaching, and so copying, a list that shares its data.
        for (const T value : std::as_const(list))
            ar << value;
        return;
    }
    // ReadCount bounds the size before anything is allocated: with 10 bytes left, a list of 16-bit
    // words may claim 5 elements but not 6.
    list.resize(ar.ReadCount(sizeof(T)));
    for (T& value : list)
        ar >> value;
}

} // namespace

// What the index counter has numbered so far: while storing, classes and objects to their index; while
// loading, index to the class or object it names (index 0 is the null object).
struct CArchive::Maps {
    // Keyed by address, so an object has to stay alive until storing ends; another one allocated
    // at the same address would be written as a back-reference.
    QHash<const void*, DWORD> stored;
    // Starts at 1 because 0 means null; during a load it equals loaded.size() whenever a new entry
    // is about to be numbered.
    DWORD nextIndex = 1;
    QList<std::variant<const CRuntimeClass*, CObject*>> loaded{static_cast<CObject*>(nullptr)};
    // Holds objects only, without classes, so positions here differ from the indexes in the data.
    QList<CObject*> created;
    int nesting = 0;
};

// The null factory keeps CObject from being created by name, and the null base ends the walk in
// IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};

CObject::~CObject()
{
    if (t_pendingDeletes)
        t_pendingDeletes->remove(this);
}

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

// Compares descriptor addresses, not names; a class counts as derived from itself, and a null base
// gives false.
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
    // Only the pointer is kept, so the descriptor has to outlive the registry; a second class of
    // the same name replaces the first.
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

CArchiveStopped::CArchiveStopped() : std::runtime_error("the load was asked to stop") {}

CArchive::CArchive(const QByteArray& data) : m_data(data), m_loading(true), m_maps(std::make_unique<Maps>()) {}

CArchive::CArchive() : m_loading(false), m_maps(std::make_unique<Maps>()) {}

// Defaulted here because unique_ptr needs the complete Maps type to destroy it. The objects a load
// created are not deleted with the archive.
CArchive::~CArchive() = default;

qsizetype CArchive::Remaining() const
{
    return m_data.size() - m_pos;
}

const QList<CObject*>& CArchive::LoadedObjects() const
{
    return m_maps->created;
}

void CArchive::DeleteLoadedObjects()
{
    const QList<CObject*> created = std::exchange(m_maps->created, {});
    // This drops the null entry at index 0 as well, so afterwards even a null reference is
    // refused.
    m_maps->loaded.clear();
    DeleteObjects(created);
}

void CArchive::DeleteObjects(const QList<CObject*>& objects)
{
    QSet<const CObject*> pending(objects.cbegin(), objects.cend());
    QSet<const CObject*>* const outer = std::exchange(t_pendingDeletes, &pending);
    // If A owns B and the list is A, B, deleting A runs B's destructor, which takes B out of the
    // set, and the loop then passes over B. A pointer listed twice is likewise found only once.
    for (CObject* object : objects)
        if (pending.remove(object))
            delete object;
    t_pendingDeletes = outer;
}

void CArchive::Fail(CArchiveException::Cause cause, const QString& what) const
{
    // While loading, the offset is where the last successful read ended, since Take fails before
    // it moves the position.
    throw CArchiveException(cause, QStringLiteral("%1 at byte %2").arg(what).arg(m_loading ? m_pos : m_data.size()));
}

const char* CArchive::Take(qsizetype n)
{
    // Comparing with what remains, instead of adding n to the position, cannot overflow.
    if (n < 0 || n > Remaining())
        Fail(CArchiveException::endOfFile, QStringLiteral("unexpected end of data (%1 bytes wanted)").arg(n));
    // The pointer leads into m_data itself, so callers copy or decode the bytes at once.
    const char* bytes = m_data.constData() + m_pos;
    m_pos += n;
    return bytes;
}

void CArchive::Write(const void* p, qsizetype n)
{
    if (n > 0)
        m_data.append(static_cast<const char*>(p), n);
}

void CArchive::Read(void* p, qsizetype n)
{
    const char* bytes = Take(n);
    // With n of 0 the destination may be null, which memcpy does not allow even for an empty copy.
    if (n > 0)
        memcpy(p, bytes, size_t(n));
}

template <typename T> CArchive& CArchive::Put(T v)
{
    char bytes[sizeof(T)];
    // The byte order is fixed whatever the machine: the DWORD 0x12345678 goes out as 78 56 34 12.
    qToLittleEndian(v, bytes);
    Write(bytes, sizeof(T));
    return *this;
}

template <typename T> CArchive& CArchive::Get(T& v)
{
    // The source may lie at any offset in the data; qFromLittleEndian reads through an untyped
    // pointer and needs no alignment.
    v = qFromLittleEndian<T>(Take(sizeof(T)));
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

// Writes the Unicode form even for plain ASCII: "AB" becomes FF FE FF 02 41 00 42 00. The length
// counts UTF-16 units, so a surrogate pair counts as two.
CArchive& CArchive::operator<<(const QString& v)
{
    *this << kStringEscape << kUnicodeMark;
    WriteStringLength(quint32(v.size()));
    for (const QChar c : v)
        Put(quint16(c.unicode()));
    return *this;
}

void CArchive::WriteStringLength(quint32 length)
{
    if (length < kStringEscape) {
        *this << BYTE(length);
        return;
    }
    *this << kStringEscape;
    // A length of 255 is written as FF FF 00. The length 0xFFFE would read back as the Unicode
    // mark, so it already takes the 32-bit form: FF FF FF FE FF 00 00.
    if (length < kUnicodeMark)
        *this << WORD(length);
    else
        *this << kWordEscape << DWORD(length);
}

// A byte below 0xFF; else 0xFF and a word below 0xFFFF; else 0xFF, 0xFFFF and a 32-bit length. The word
// 0xFFFE in place of a length is the Unicode mark, after which the length follows afresh.
quint32 CArchive::ReadStringLength(bool& unicode)
{
    unicode = false;
    BYTE byteLength = 0;
    *this >> byteLength;
    if (byteLength < kStringEscape)
        return byteLength;
    WORD wordLength = 0;
    *this >> wordLength;
    if (wordLength == kUnicodeMark) {
        unicode = true;
        *this >> byteLength;
        if (byteLength < kStringEscape)
            return byteLength;
        *this >> wordLength;
    }
    // After the mark, a second 0xFFFE is taken as a plain length, since the mark is looked for
    // only once.
    if (wordLength < kWordEscape)
        return wordLength;
    DWORD dwordLength = 0;
    *this >> dwordLength;
    return dwordLength;
}

CArchive& CArchive::operator>>(QString& v)
{
    bool unicode = false;
    const quint32 length = ReadStringLength(unicode);
    // Widened before doubling, so that on a 64-bit build a length of 0x80000000 does not wrap to
    // 0.
    const qsizetype size = qsizetype(length) * (unicode ? 2 : 1);
    // Checked ahead of Take so that a bad length is reported as badCount, and before the string is
    // allocated.
    if (size > Remaining())
        Fail(CArchiveException::badCount,
             QStringLiteral("string of %1 characters runs past the end of the data").arg(length));
    const char* chars = Take(size);
    if (!unicode) {
        v = FromCp1252(chars, size);
        return *this;
    }
    v = QString(length, Qt::Uninitialized);
    for (quint32 i = 0; i < length; ++i)
        v[i] = QChar(qFromLittleEndian<quint16>(chars + 2 * i));
    return *this;
}

void CArchive::WriteCount(quint32 count)
{
    // 65534 still fits the word; 65535 equals the escape and is written as FF FF FF FF 00 00.
    if (count < kWordEscape)
        *this << WORD(count);
    else
        *this << kWordEscape << DWORD(count);
}

quint32 CArchive::ReadCount(qsizetype elementSize)
{
    WORD small = 0;
    *this >> small;
    quint32 count = small;
    if (small == kWordEscape)
        *this >> count;
    // For 4-byte elements with 10 bytes left after the count, 2 passes (8 bytes) and 3 fails (12
    // bytes). An element size below 1 is taken as 1, so the count stays bounded.
    if (qsizetype(count) * qMax<qsizetype>(elementSize, 1) > Remaining())
        Fail(CArchiveException::badCount,
             QStringLiteral("count %1 is more than the %2 bytes left hold").arg(count).arg(Remaining()));
    return count;
}

void CArchive::SerializeBytes(QByteArray& bytes)
{
    if (IsStoring()) {
        WriteCount(quint32(bytes.size()));
        Write(bytes.constData(), bytes.size());
        return;
    }
    const quint32 count = ReadCount(1);
    // The constructor copies the bytes, so the result does not depend on the archive's buffer.
    // ReadCount has already made sure that Take finds them.
    bytes = QByteArray(Take(count), count);
}

void CArchive::SerializeWords(QList<quint16>& words)
{
    SerializeList(*this, words);
}

void CArchive::SerializeDwords(QList<quint32>& dwords)
{
    SerializeList(*this, dwords);
}

DWORD CArchive::NextIndex()
{
    // The last index handed out is 0x3FFFFFFD. Loading ignores the returned value, because
    // appending to the loaded list yields the same index, and calls this only to keep the count
    // and its limit.
    if (m_maps->nextIndex >= kIndexLimit)
        Fail(CArchiveException::badIndex, QStringLiteral("more than %1 classes and objects").arg(kIndexLimit - 1));
    return m_maps->nextIndex++;
}

void CArchive::WriteIndexTag(DWORD index, DWORD bigFlag)
{
    // Object 5 is written as 0x0005 and class 5 as 0x8005. Index 0x7FFF needs the long form: as an
    // object it would equal the big tag, as a class the new-class tag.
    if (index < kBigObjectTag)
        *this << WORD(bigFlag ? kClassTag | index : index);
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
    // The class takes its index before the object that introduces it. In a fresh archive, a first
    // object without children is index 2 and its class 1; the next of that class writes 0x8001 and
    // becomes 3.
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
    // Has to come before Serialize, or objects that refer to each other would be written over and
    // over without end.
    m_maps->stored.insert(object, NextIndex());
    // Serialize is not const because the same method also loads.
    const_cast<CObject*>(object)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* expectedClass)
{
    WORD tag = 0;
    *this >> tag;
    DWORD bigTag = 0;
    // Both forms end up with the class flag in bit 31 and the index below it: 0x8005 becomes
    // 0x80000005 and 0x0005 stays 5.
    if (tag == kBigObjectTag)
        *this >> bigTag;
    else
        bigTag = (DWORD(tag & kClassTag) << 16) | (tag & ~kClassTag);
    // Without the class flag the tag names an object already numbered, or null as index 0.
    if (!(bigTag & kBigClassTag))
        return LoadedObject(bigTag, expectedClass);

    const CRuntimeClass* runtimeClass = ReadClass(tag, bigTag);
    // Tested before the object is made, so a misplaced class is never constructed.
    if (expectedClass && !runtimeClass->IsDerivedFrom(expectedClass))
        Fail(CArchiveException::badClass, QStringLiteral("a %1 where a %2 belongs")
                                              .arg(runtimeClass->m_lpszClassName, expectedClass->m_lpszClassName));
    return LoadNewObject(runtimeClass);
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* expectedClass)
{
    const qsizetype before = m_maps->created.size();
    CObject* object = ReadObject(expectedClass);
    // A new object is listed before its children. If 4 objects existed and this one brings two
    // children, the list grows to 7 and entry 4 is the object; a back-reference or null leaves the
    // list at 4.
    if (!object || before >= m_maps->created.size() || m_maps->created[before] != object)
        Fail(CArchiveException::badIndex, QStringLiteral("an owned object that is empty or was read before"));
    return object;
}

CObject* CArchive::LoadedObject(DWORD index, const CRuntimeClass* expectedClass) const
{
    const auto& loaded = m_maps->loaded;
    // Classes and objects share the list, so an index in range may still name a class. An object
    // whose fields are still being read is found here too.
    if (index >= DWORD(loaded.size()) || !std::holds_alternative<CObject*>(loaded[index]))
        Fail(CArchiveException::badIndex, QStringLiteral("object index %1 names no object read so far").arg(index));
    CObject* object = std::get<CObject*>(loaded[index]);
    if (object && expectedClass && !object->IsKindOf(expectedClass))
        Fail(CArchiveException::badClass, QStringLiteral("object %1 is a %2 where a %3 belongs")
                                              .arg(QString::number(index), object->GetRuntimeClass()->m_lpszClassName,
                                                   expectedClass->m_lpszClassName));
    return object;
}

const CRuntimeClass* CArchive::ReadClass(WORD tag, DWORD bigTag)
{
    // Has to be tested on the raw tag, since 0xFFFF would otherwise decode to class index 0x7FFF.
    if (tag == kNewClassTag)
        return ReadNewClass();
    const DWORD index = bigTag & ~kBigClassTag;
    const auto& loaded = m_maps->loaded;
    if (index >= DWORD(loaded.size()) || !std::holds_alternative<const CRuntimeClass*>(loaded[index]))
        Fail(CArchiveException::badIndex, QStringLiteral("class index %1 names no class read so far").arg(index));
    return std::get<const CRuntimeClass*>(loaded[index]);
}

// Every class reads its fields by the file's format version, so the stored schema is not checked.
const CRuntimeClass* CArchive::ReadNewClass()
{
    WORD schema = 0;
    WORD nameLength = 0;
    *this >> schema >> nameLength;
    const QByteArray name(Take(nameLength), nameLength);
    const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(name);
    // Abstract classes are refused along with unknown names, so LoadNewObject can rely on a
    // factory being present.
    if (!runtimeClass || !runtimeClass->m_pfnCreateObject)
        Fail(CArchiveException::badClass, QStringLiteral("unknown class \"%1\"").arg(QString::fromLatin1(name)));
    NextIndex();
    m_maps->loaded.append(runtimeClass);
    return runtimeClass;
}

void CArchive::CheckStop(qsizetype step) const
{
    // Polls at steps 0, 64, 128 and so on. CArchiveStopped does not derive from CArchiveException,
    // so a handler for the latter alone lets it through.
    if (m_stopPoll && step % kObjectsPerStopPoll == 0 && m_stopPoll())
        throw CArchiveStopped();
}

CObject* CArchive::LoadNewObject(const CRuntimeClass* runtimeClass)
{
    // A hostile file could otherwise nest objects until the stack runs out.
    if (m_maps->nesting >= kMaxNesting)
        Fail(CArchiveException::tooDeep, QStringLiteral("objects nested more than %1 deep").arg(kMaxNesting));
    CheckStop(m_maps->created.size());
    CObject* object = runtimeClass->CreateObject();
    // Listed before its fields are read, so DeleteLoadedObjects also reaches an object whose
    // Serialize throws.
    m_maps->created.append(object);
    NextIndex();
    // Numbered before its fields, so children that refer back to it find it.
    m_maps->loaded.append(object);
    ++m_maps->nesting;
    // The guard lowers the depth on an exception as well as on a normal return.
    const auto leave = qScopeGuard([this] { --m_maps->nesting; });
    object->Serialize(*this);
    return object;
}

IMPLEMENT_SERIAL(CObArray, CObject, kCurrentSchema)

void CObArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(quint32(m_items.size()));
        // A null element is stored as a null reference, so positions in the array survive a round
        // trip.
        for (const CObject* item : std::as_const(m_items))
            ar.WriteObject(item);
        return;
    }
    // Each reference takes at least its 16-bit tag.
    const quint32 count = ar.ReadCount(2);
    // Drops the old pointers without deleting what they point to.
    m_items.clear();
    m_items.reserve(count);
    // CObject as the expected class admits an object of any class, and also null or a
    // back-reference, even to this array itself.
    for (quint32 i = 0; i < count; ++i)
        m_items.append(ar.ReadObject(RUNTIME_CLASS(CObject)));
}
