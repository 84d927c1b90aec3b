#pragma once
// Hand-built archive bytes of buttons as files of older versions lay them out, row by row, and the
// settings loading reads around them (version, panel scale, icon and key-function tables).
#include "drivers/ConstantTables.h"
#include "panels/PanelGeometry.h"
#include "platform/Archive.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

class ButtonFile
{
public:
    explicit ButtonFile(int version) : m_version(version) {}

    // An embedded signal as a file of this version stores it: timing, X10, native code, Class 2 code,
    // aux value, name, time base and carrier, each from the version that added it.
    ButtonFile& Signal(const char* timingHex, const QString& name = {})
    {
        QByteArray timing = QByteArray::fromHex(timingHex);
        QByteArray empty;
        m_ar.SerializeBytes(timing);
        if (m_version > 316)
            m_ar.SerializeBytes(empty);
        if (m_version > 322)
            m_ar.SerializeBytes(empty);
        if (m_version > 333)
            m_ar.SerializeBytes(empty);
        m_ar << DWORD(0);
        if (m_version > 220)
            m_ar << name;
        if (m_version > 304)
            m_ar << DWORD(timing.isEmpty() ? 0 : 46080);
        if (m_version > 321)
            m_ar << LONG(0);
        return *this;
    }
    ButtonFile& Bytes(const char* hex)
    {
        QByteArray bytes = QByteArray::fromHex(hex);
        m_ar.SerializeBytes(bytes);
        return *this;
    }
    ButtonFile& Str(const QString& s)
    {
        m_ar << s;
        return *this;
    }
    ButtonFile& Dw(DWORD v)
    {
        m_ar << v;
        return *this;
    }
    ButtonFile& Word(WORD v)
    {
        m_ar << v;
        return *this;
    }
    ButtonFile& Int64(qint64 v)
    {
        m_ar << v;
        return *this;
    }
    ButtonFile& Rect(LONG l, LONG t, LONG r, LONG b)
    {
        m_ar << l << t << r << b;
        return *this;
    }
    ButtonFile& NoObject()
    {
        m_ar.WriteObject(nullptr);
        return *this;
    }
    ButtonFile& Dwords(std::initializer_list<quint32> values)
    {
        QList<quint32> list(values);
        m_ar.SerializeDwords(list);
        return *this;
    }
    // Flags 0x03 (both set), reserved bytes, fill and text colour.
    ButtonFile& Colors(COLORREF fill, COLORREF text)
    {
        m_ar << BYTE(0x03) << BYTE(0xFF) << BYTE(0xFF) << fill << text;
        return *this;
    }
    ButtonFile& Byte(BYTE v)
    {
        m_ar << v;
        return *this;
    }
    ButtonFile& Count(quint32 n)
    {
        m_ar.WriteCount(n);
        return *this;
    }
    // The record of a new object: the class record the first time the class is met, the class's index
    // after that. Returns the object's index for later references; the object's fields follow.
    int NewObject(const QByteArray& className)
    {
        if (const int classIndex = m_classes.value(className)) {
            m_ar << WORD(0x8000 | classIndex);
        } else {
            m_ar << WORD(0xFFFF) << WORD(kCurrentSchema) << WORD(className.size());
            m_ar.Write(className.constData(), className.size());
            m_classes.insert(className, m_nextIndex++);
        }
        return m_nextIndex++;
    }
    // A reference to an object written before (0: no object).
    ButtonFile& Ref(int index)
    {
        m_ar << WORD(index);
        return *this;
    }
    const QByteArray& Data() const { return m_ar.Bytes(); }
    int Version() const { return m_version; }

private:
    int m_version;
    CArchive m_ar;
    QHash<QByteArray, int> m_classes;
    int m_nextIndex = 1;
};

// Version, panel scale (the default 200 x 160 panel at 1.5 pixels per dialog unit) and small icon and
// key-function tables, restored afterwards.
class ButtonFileEnvironment
{
public:
    ButtonFileEnvironment()
    {
        g_nConfigVersion = kCurrentConfigVersion;
        g_nPanelCx = 200;
        g_nPanelCy = 160;
        g_nPanelScaleX = 600;
        g_nPanelScaleY = 1200;
        g_nPanelSnapX = 133;
        g_nPanelSnapY = 133;
        ParseIconMap(&g_pPackIconMap, &g_nPackIconCount, {}); // no pack that an earlier start loaded
        ParseIconMap(&g_pResIconMap, &g_nResIconCount,
                     "<ol id=\"ResIconMap\"><li>Resource Name, Type Code</li>"
                     "<li>IDI_CLICK_DELAY, 0</li><li>IDI_CLOCK1, 3</li><li>IDI_CLOCK2, 3</li><li>IDI_PLAY, 2</li>"
                     "</ol>");
        ParseTypeCodeTable("<ol id=\"TypeCodeTable\"><li>Label, Flgs, UEI Code</li>"
                           "<li>TV, 0x11, 1</li><li>Timer, 0x01, 0</li><li>Play, 0x12, 20</li>"
                           "<li>Clock, 0x02, 0</li></ol>");
    }
    ~ButtonFileEnvironment()
    {
        g_nConfigVersion = kCurrentConfigVersion;
        ParseIconMap(&g_pResIconMap, &g_nResIconCount, {});
        ParseTypeCodeTable({});
    }
};

// The object with its class, as a configuration stores it.
inline QByteArray StoreObject(CObject& object)
{
    CArchive ar;
    ar.WriteObject(&object);
    return ar.Bytes();
}

// Reads one object of class T from a file of that version; every byte must be read.
template <typename T> std::unique_ptr<T> LoadStored(const QByteArray& bytes, int version)
{
    g_nConfigVersion = version;
    CArchive ar(bytes);
    std::unique_ptr<T> object(ar.ReadObjectOf<T>());
    EXPECT_EQ(ar.Remaining(), 0);
    return object;
}
