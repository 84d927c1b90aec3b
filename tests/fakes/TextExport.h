#pragma once
// Records what an Export writes, in the export stream's own notation. Objects are numbered by first
// mention like the stream does; in place of an object's body the record shows its class name.
#include "drivers/ExportWriter.h"
#include "platform/Archive.h"

#include <QHash>

class CTextExport : public IExportWriter
{
public:
    bool storing = true;
    bool collecting = true;
    QString text;
    bool IsStoring() const override { return storing; }
    void WriteByte(BYTE v) override { text += QString::asprintf(",0x%02x", v); }
    void WriteWord(WORD v) override { text += QString::asprintf(",0x%04x", v); }
    void WriteDword(DWORD v) override { text += QString::asprintf(",0x%08x", v); }
    void WriteInt64(qint64 v) override { text += QString::asprintf(",0x%016llx", static_cast<unsigned long long>(v)); }
    void WriteString(const QString& s) override { text += ",\"" + s + "\""; }
    void WriteByteArray(const QByteArray& bytes) override
    {
        text += QString::asprintf("[0x01,0x%08x", unsigned(bytes.size()));
        for (const char b : bytes)
            text += QString::asprintf(",0x%02x", unsigned(BYTE(b)));
        text += "]";
    }
    void WriteWordArray(const QList<quint16>& words) override
    {
        text += QString::asprintf("[0x02,0x%08x", unsigned(words.size()));
        for (const quint16 w : words)
            WriteWord(w);
        text += "]";
    }
    // Records the image pass as "<icon:size>" per call that is taken; collecting says whether one runs.
    BOOL AddImageCacheEntry(int nIcon, int nSizeIndex, COLORREF) override
    {
        if (!collecting)
            return 0;
        text += QString::asprintf("<%d:%d>", nIcon, nSizeIndex);
        return 1;
    }
    void WriteRect(const RECT& r) override
    {
        text += "[0x03,0x00000004";
        for (const LONG v : {r.top, r.left, r.bottom, r.right})
            WriteDword(DWORD(v));
        text += "]";
    }
    void WriteObject(const CObject* object) override
    {
        if (!object) {
            text += "{!0x00000000,0x00!}";
            return;
        }
        if (const int index = m_indexes.value(object)) {
            text += QString::asprintf("{*0x%08x*}", index);
            return;
        }
        const int index = int(m_indexes.size()) + 1;
        m_indexes.insert(object, index);
        text += QString::asprintf("{!0x%08x,%s!}", index, object->GetRuntimeClass()->m_lpszClassName);
    }
    void WriteObArray(const QList<CObject*>& objects) override
    {
        text += QString::asprintf("[0x00,0x%08x", unsigned(objects.size()));
        for (const CObject* object : objects)
            WriteObject(object);
        text += "]";
    }

private:
    QHash<const CObject*, int> m_indexes;
};
