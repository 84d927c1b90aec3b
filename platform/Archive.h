#pragma once
// The persistent-object format of the configuration files: serialisable objects with run-time classes,
// and the archive that loads and stores them byte for byte (little-endian numbers, counts with the 0xFFFF
// escape, Unicode strings with the 0xFF 0xFFFE mark, object references by tag and index).
//
// Files come from other machines, so loading trusts nothing: every count is checked against the bytes
// left, every index against what was loaded, every class name against the registered classes and every
// typed reference against its expected class. Each failure throws CArchiveException and never reads past
// the data.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class CArchive;
class CObject;

// The format version of the file being read or written; every Serialize consults it. 339 for files
// written now. Valid only while one file is read or written.
extern int g_nConfigVersion;
constexpr int kCurrentConfigVersion = 339;
constexpr WORD kCurrentSchema = 339;
// The archive of the configuration, device set, template or signal pak being read or written; else null.
extern CArchive* g_pArchive;

// A class that can be created by name while loading.
struct CRuntimeClass {
    const char* m_lpszClassName;
    WORD m_wSchema;
    CObject* (*m_pfnCreateObject)(); // null for abstract classes
    const CRuntimeClass* m_pBaseClass;

    bool IsDerivedFrom(const CRuntimeClass* base) const;
    CObject* CreateObject() const;

    // Makes the class known to loading. Each library registers its classes from one function
    // (static initialisers in a static library may be dropped by the linker). Registering twice is harmless.
    // CObArray is known from the start.
    static void Register(const CRuntimeClass* runtimeClass);
    // The registered class of that name, or null.
    static const CRuntimeClass* FromName(const QByteArray& name);
};

class CObject
{
public:
    virtual ~CObject();
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Loads or stores this object's own fields; the base has none.
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* runtimeClass) const;

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In the class body of every serialisable class.
#define DECLARE_SERIAL(class_name)                                                                                     \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
    static const CRuntimeClass* GetThisClass()                                                                         \
    {                                                                                                                  \
        return &class##class_name;                                                                                     \
    }                                                                                                                  \
    const CRuntimeClass* GetRuntimeClass() const override;                                                             \
    static CObject* CreateObject();

// In the class's source file.
#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                                          \
    CObject* class_name::CreateObject()                                                                                \
    {                                                                                                                  \
        return new class_name;                                                                                         \
    }                                                                                                                  \
    const CRuntimeClass class_name::class##class_name = {#class_name, WORD(schema), &class_name::CreateObject,         \
                                                         RUNTIME_CLASS(base_class_name)};                              \
    const CRuntimeClass* class_name::GetRuntimeClass() const                                                           \
    {                                                                                                                  \
        return RUNTIME_CLASS(class_name);                                                                              \
    }

class CArchiveException : public std::runtime_error
{
public:
    enum Cause { badIndex, badClass, badSchema, endOfFile, badCount, writeFailed, tooDeep };
    CArchiveException(Cause cause, const QString& detail);
    Cause m_cause;
};

// A load that its stop poll ended (CArchive::SetStopPoll): the bytes are not at fault.
class CArchiveStopped : public std::runtime_error
{
public:
    CArchiveStopped();
};

class CArchive
{
public:
    enum Mode { load = 1, store = 0 };

    // Loading reads the given bytes; storing appends to Bytes().
    explicit CArchive(const QByteArray& data); // load
    CArchive();                                // store
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive();
    bool IsLoading() const { return m_loading; }
    bool IsStoring() const { return !m_loading; }
    const QByteArray& Bytes() const { return m_data; }
    // Bytes not yet read.
    qsizetype Remaining() const;

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(LONG v);
    CArchive& operator<<(quint64 v);
    CArchive& operator<<(qint64 v);
    CArchive& operator<<(const QString& v);
    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(LONG& v);
    CArchive& operator>>(quint64& v);
    CArchive& operator>>(qint64& v);
    CArchive& operator>>(QString& v);

    // Raw bytes; Read throws when fewer than n remain.
    void Write(const void* p, qsizetype n);
    void Read(void* p, qsizetype n);

    void WriteCount(quint32 count);
    // A count of elements of at least elementSize bytes each, checked against the bytes left.
    quint32 ReadCount(qsizetype elementSize = 1);

    // Count then elements; one call loads or stores by the archive's direction.
    void SerializeBytes(QByteArray& bytes);
    void SerializeWords(QList<quint16>& words);
    void SerializeDwords(QList<quint32>& dwords);

    // Object references. WriteObject writes a null, a back-reference or the object with its fields. An
    // object is numbered before its fields are written, so a child that refers back to its parent gets the
    // parent's number.
    void WriteObject(const CObject* object);
    // Reads a reference; the object must be of expectedClass (or derived from it; null: any class). A new
    // object belongs to the caller. A back-reference returns an object loaded earlier, which may already
    // be held elsewhere: a class that owns what it reads must not take an object a second time, nor itself.
    // Objects nest at most kMaxNesting deep.
    CObject* ReadObject(const CRuntimeClass* expectedClass);

    template <typename T> T* ReadObjectOf() { return static_cast<T*>(ReadObject(T::GetThisClass())); }
    // Reads an object that the caller is to own, as a device or group reads its items: it must be made by
    // this read. Null or a back-reference (an object some reader already holds, the caller itself among
    // them) raises badIndex.
    CObject* ReadOwnedObject(const CRuntimeClass* expectedClass);

    // Every object this load created, in the order made. After a successful load they belong to whoever
    // took them. After a failed load only the archive still knows them all: free them with
    // DeleteLoadedObjects, so keep the archive alive past the catch:
    //     CArchive ar(bytes);
    //     try { ... } catch (...) { ar.DeleteLoadedObjects(); throw; }
    const QList<CObject*>& LoadedObjects() const;
    // Deletes every object this load created, each once, in the order made. An object that an earlier
    // one deleted in its destructor (an owner freeing its items) is skipped, so classes may free what they
    // own as usual; their destructors must cope with an object whose load stopped part way, and no Serialize
    // may delete an object the load created. Afterwards no back-reference resolves.
    void DeleteLoadedObjects();
    // Deletes each of the objects once, in order, skipping one that an earlier one deleted in its destructor.
    static void DeleteObjects(const QList<CObject*>& objects);

    // Asked before every so many new objects of a load; true ends the load with CArchiveStopped.
    void SetStopPoll(std::function<bool()> poll) { m_stopPoll = std::move(poll); }
    // At every so many steps of long work on what was loaded, the stop poll likewise.
    void CheckStop(qsizetype step) const;

    static constexpr int kMaxNesting = 1000;
    static constexpr int kObjectsPerStopPoll = 64;

private:
    template <typename T> CArchive& Put(T v);
    template <typename T> CArchive& Get(T& v);
    const char* Take(qsizetype n);
    [[noreturn]] void Fail(CArchiveException::Cause cause, const QString& what) const;
    void WriteStringLength(quint32 length);
    quint32 ReadStringLength(bool& unicode);
    void WriteClass(const CRuntimeClass* runtimeClass);
    const CRuntimeClass* ReadClass(WORD tag, DWORD bigTag);
    const CRuntimeClass* ReadNewClass();
    CObject* LoadedObject(DWORD index, const CRuntimeClass* expectedClass) const;
    CObject* LoadNewObject(const CRuntimeClass* runtimeClass);
    void WriteIndexTag(DWORD index, DWORD bigFlag);
    DWORD NextIndex();

    QByteArray m_data;
    qsizetype m_pos = 0;
    bool m_loading;
    struct Maps;
    std::unique_ptr<Maps> m_maps;
    std::function<bool()> m_stopPoll;
};

// Object pointers that own nothing; serialised as a count then one object reference per element.
class CObArray : public CObject
{
    DECLARE_SERIAL(CObArray)
public:
    void Serialize(CArchive& ar) override;
    QList<CObject*> m_items;
};
