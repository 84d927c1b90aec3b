#pragma once
// One icon picture of the export stream.
#include "platform/Archive.h"

#include <QImage>

class IExportWriter;

class CImageCacheEntry : public CObject
{
    DECLARE_SERIAL(CImageCacheEntry)
public:
    // The id, then the picture as PNG in base64 (standard alphabet, no padding, no line breaks); an empty
    // text when there is no picture or no PNG encoder.
    void Export(IExportWriter& ex) const;

    int m_nId = -1;  // icon code * 100 + size index
    QImage m_pImage; // 32-bit ARGB picture; null when there is none
};
