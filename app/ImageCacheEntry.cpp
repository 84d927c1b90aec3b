/*
 * Writes one icon picture to an export stream as a number followed by a text, and does nothing on
 * a stream that is not storing.
 */
#include "app/ImageCacheEntry.h"

#include "app/IconBitmap.h"
#include "drivers/ExportWriter.h"

#include <QBuffer>

IMPLEMENT_SERIAL(CImageCacheEntry, CObject, kCurrentSchema)

void CImageCacheEntry::Export(IExportWriter& ex) const
{
    if (!ex.IsStoring())
        return;
    ex.WriteDword(DWORD(m_nId));
    QByteArray png;
    QByteArray format;
    if (!m_pImage.isNull() && GetEncoderClsid(QStringLiteral("image/png"), &format) >= 0) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed save may leave part of a picture behind.
        if (!m_pImage.save(&buffer, format.constData()))
            png.clear();
    }
    ex.WriteString(QString::fromLatin1(png.toBase64(QByteArray::OmitTrailingEquals)));
}
