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
#include <memory>
#include <stdexcept>

class CArchive;
class CObject;

// The format version of the file being read or written; every Serialize consults it. 339 for files
// written now. Valid only while one file is read or written.
extern int g_nConfigVersion;
constexpr int kCurrentConfigVersion = 339;
constexpr WORD kCurrentSchema = 339;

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
    static void Register(const CRuntimeClass* runtimeClass);
    // The registered class of that name, or null.
    static const CRuntimeClass* FromName(const QByteArray& name);
};

class CObject
{
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Loads or stores this object's own fields; the base has none.
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* runtimeClass) const;

    static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In the class body of every serialisable class.
#define DECLARE_SERIAL(class_name)                                                                                     \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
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
    enum Cause { badIndex, badClass, badSchema, endOfFile, badCount, writeFailed };
    CArchiveException(Cause cause, const QString& detail);
    Cause m_cause;
};

class CArchive
{
public:
    enum Mode { load = 1, store = 0 };

    // Loading reads the given bytes; storing appends to Bytes().
    explicit CArchive(const QByteArray& data); // load
    CArchive();                                // store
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
    // A count of elements of elementSize bytes each, checked against the bytes left.
    quint32 ReadCount(qsizetype elementSize = 1);

    // Count then elements; one call loads or stores by the archive's direction.
    void SerializeBytes(QByteArray& bytes);
    void SerializeWords(QList<quint16>& words);
    void SerializeDwords(QList<quint32>& dwords);

    // Object references. WriteObject writes a null, a back-reference or the object with its fields.
    void WriteObject(const CObject* object);
    // Reads a reference; the object must be of expectedClass or derived from it. New objects are owned by
    // the caller; a back-reference returns the object loaded earlier.
    CObject* ReadObject(const CRuntimeClass* expectedClass);

    template <typename T> T* ReadObjectOf() { return static_cast<T*>(ReadObject(RUNTIME_CLASS(T))); }

    // Every object this load created, in the order made; a failed load hands them to the caller to free.
    const QList<CObject*>& LoadedObjects() const;

private:
    template <typename T> CArchive& Put(T v);
    template <typename T> CArchive& Get(T& v);
    quint32 ReadStringLength(bool& unicode);
    void WriteClass(const CRuntimeClass* runtimeClass);
    const CRuntimeClass* ReadClass(WORD tag, DWORD bigTag);
    void WriteIndexTag(DWORD index, DWORD bigFlag);
    DWORD NextIndex();

    QByteArray m_data;
    qsizetype m_pos = 0;
    bool m_loading;
    struct Maps;
    std::shared_ptr<Maps> m_maps;
};

// Object pointers that own nothing; serialised as a count then one object reference per element.
class CObArray : public CObject
{
    DECLARE_SERIAL(CObArray)
public:
    void Serialize(CArchive& ar) override;
    QList<CObject*> m_items;
};
