#pragma once
// One icon picture of the export stream.
#include "platform/Archive.h"

#include <QImage>

class CImageCacheEntry : public CObject
{
    DECLARE_SERIAL(CImageCacheEntry)
public:
    int m_nId = -1;  // icon code * 100 + size index
    QImage m_pImage; // 32-bit ARGB picture; null when there is none
};
