/*
 * Converts icons to tinted ARGB pixels and finds the Qt image format for a MIME type; the two
 * functions are independent.
 */
#include "app/IconBitmap.h"

#include "platform/Settings.h"

#include <QImageWriter>

BOOL IconToArgbBitmap(const QImage& icon, COLORREF colour, QImage* pBitmap)
{
    *pBitmap = QImage();
    if (g_bNoGDIPlusRendering || icon.depth() != 32)
        return false;
    QImage bitmap = icon.convertToFormat(QImage::Format_ARGB32);
    // COLORREF has red in its lowest byte and QRgb has blue there, so 0x0000FF becomes 0x00FF0000.
    // The tint's alpha is 0, so the OR below keeps each pixel's own.
    const QRgb tint = qRgba(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 0);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x)
            line[x] |= tint;
    }
    *pBitmap = bitmap;
    return true;
}

int GetEncoderClsid(const QString& mimeType, QByteArray* pFormat)
{
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    for (int i = 0; i < types.size(); ++i) {
        if (QString::fromLatin1(types.at(i)) == mimeType) {
            *pFormat = QImageWriter::imageFormatsForMimeType(types.at(i)).value(0);
            return i;
        }
    }
    return -1;
}
