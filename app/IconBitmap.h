#pragma once
// Icons as pictures for the web pages and the export stream: the tinted 32-bit ARGB conversion and the
// lookup of an image encoder by MIME type.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The icon as a straight (not premultiplied) 32-bit ARGB picture, with the red, green and blue of colour
// OR-ed into every pixel and each pixel's alpha kept; colour 0 leaves the pixels as they are.
// FALSE with a null picture when image conversion is switched off (g_bNoGDIPlusRendering) or the icon
// does not have 32 bits per pixel.
BOOL IconToArgbBitmap(const QImage& icon, COLORREF colour, QImage* pBitmap);

// The index of the first image encoder whose MIME type equals mimeType exactly (case counts), with the
// format name to save with in *pFormat; -1 when there is none.
int GetEncoderClsid(const QString& mimeType, QByteArray* pFormat);
