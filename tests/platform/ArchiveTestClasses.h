#pragma once
// Small serialisable classes for the archive tests: a leaf that refers to any object, a record with every
// kind of field and a typed reference, and a box that owns its items the way panels and groups do.
#include "platform/Archive.h"

// Counts the test objects alive, so a test sees leaks and double deletes.
struct LiveTestObject {
    LiveTestObject() { ++s_nAlive; }
    ~LiveTestObject() { --s_nAlive; }
    static inline int s_nAlive = 0;
};

class CTestLeaf : public CObject
{
    DECLARE_SERIAL(CTestLeaf)
public:
    void Serialize(CArchive& ar) override;
    DWORD m_dwValue = 0;
    CObject* m_pOwner = nullptr; // not owned
    LiveTestObject m_live;
};

class CTestSubLeaf : public CTestLeaf
{
    DECLARE_SERIAL(CTestSubLeaf)
};

class CTestRecord : public CObject
{
    DECLARE_SERIAL(CTestRecord)
public:
    void Serialize(CArchive& ar) override;
    QString m_strName;
    QByteArray m_aBytes;
    QList<quint16> m_aWords;
    QList<quint32> m_aDwords;
    BYTE m_byFlag = 0;
    WORD m_wCode = 0;
    LONG m_nDelta = 0;
    quint64 m_uStamp = 0;
    qint64 m_nSpan = 0;
    CTestLeaf* m_pLeaf = nullptr; // not owned
    LiveTestObject m_live;
};

// Owns its items and frees them in its destructor; each item refers back to its box.
class CTestBox : public CObject
{
    DECLARE_SERIAL(CTestBox)
public:
    ~CTestBox() override;
    void Serialize(CArchive& ar) override;
    QString m_strName;
    CObArray m_items;
    LiveTestObject m_live;
};

void RegisterArchiveTestClasses();
// "ff ff 53 01 ..." style hex to bytes.
QByteArray Hex(const char* hex);
// The class record of a new class: 0xFFFF, schema 339, name length, name.
QByteArray NewClassRecord(const QByteArray& name);
