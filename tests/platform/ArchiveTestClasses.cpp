/*
 * Stores and loads the archive test classes and builds the bytes of a class record. The storing
 * and loading branches must go through the fields in the same order, since the data holds no field
 * names. RegisterArchiveTestClasses has to run before a load, so that a class name in the data can
 * be turned into an object.
 */
#include "ArchiveTestClasses.h"

#include <QtEndian>

IMPLEMENT_SERIAL(CTestLeaf, CObject, kCurrentSchema)
IMPLEMENT_SERIAL(CTestSubLeaf, CTestLeaf, kCurrentSchema)
IMPLEMENT_SERIAL(CTestRecord, CObject, kCurrentSchema)
IMPLEMENT_SERIAL(CTestBox, CObject, kCurrentSchema)

void CTestLeaf::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_dwValue;
        ar.WriteObject(m_pOwner);
    } else {
        ar >> m_dwValue;
        m_pOwner = ar.ReadObject(nullptr);
    }
}

void CTestRecord::Serialize(CArchive& ar)
{
    ar.SerializeBytes(m_aBytes);
    ar.SerializeWords(m_aWords);
    ar.SerializeDwords(m_aDwords);
    if (ar.IsStoring()) {
        ar << m_strName << m_byFlag << m_wCode << m_nDelta << m_uStamp << m_nSpan;
        ar.WriteObject(m_pLeaf);
    } else {
        ar >> m_strName >> m_byFlag >> m_wCode >> m_nDelta >> m_uStamp >> m_nSpan;
        m_pLeaf = ar.ReadObjectOf<CTestLeaf>();
    }
}

// Deleting a null entry does nothing, but an item may be in the box once at most, or it would be
// freed twice.
CTestBox::~CTestBox()
{
    qDeleteAll(m_items.m_items);
}

void CTestBox::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_strName;
    else
        ar >> m_strName;
    m_items.Serialize(ar);
}

void RegisterArchiveTestClasses()
{
    for (const CRuntimeClass* runtimeClass :
         {RUNTIME_CLASS(CTestLeaf), RUNTIME_CLASS(CTestSubLeaf), RUNTIME_CLASS(CTestRecord), RUNTIME_CLASS(CTestBox)})
        CRuntimeClass::Register(runtimeClass);
}

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QByteArray NewClassRecord(const QByteArray& name)
{
    QByteArray record = Hex("ffff 5301");
    char length[2];
    qToLittleEndian(quint16(name.size()), length);
    return record + QByteArray(length, 2) + name;
}
