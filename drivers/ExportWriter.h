#pragma once
// The export stream's writer as the models' Export operations see it. The stream itself (fixed-width
// hexadecimal text) is written by a higher layer, which implements this interface.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

class CObject;

class IExportWriter
{
public:
    // Export writes only while the stream is storing.
    virtual bool IsStoring() const = 0;
    virtual void WriteByte(BYTE value) = 0;
    virtual void WriteWord(WORD value) = 0;
    virtual void WriteDword(DWORD value) = 0;
    virtual void WriteInt64(qint64 value) = 0;
    virtual void WriteString(const QString& text) = 0;
    virtual void WriteByteArray(const QByteArray& bytes) = 0;
    virtual void WriteWordArray(const QList<quint16>& words) = 0;
    virtual void WriteRect(const RECT& rect) = 0;
    // The object with its body the first time the stream meets it, a back-reference after that; null
    // writes the empty object.
    virtual void WriteObject(const CObject* object) = 0;
    // The array's frame with each element as WriteObject.
    virtual void WriteObArray(const QList<CObject*>& objects) = 0;
    // The image pass: the picture of an icon code at a size index goes into the stream once. FALSE when
    // it was refused (no image pass running, no such icon or size, or already added). The colour is the
    // item's text colour, which the stream does not use.
    virtual BOOL AddImageCacheEntry(int nIcon, int nSizeIndex, COLORREF colour) = 0;

protected:
    ~IExportWriter() = default;
};
