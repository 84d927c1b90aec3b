#include "app/ImageCacheEntry.h"

IMPLEMENT_SERIAL(CImageCacheEntry, CObject, kCurrentSchema)
