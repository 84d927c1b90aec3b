#pragma once
// The icon pack's resource table: the one data symbol the program reads out of the pack library, which has
// no code to call. Plain C types only, as the pack links against nothing.
//
// Resource types: "GROUP_ICON" (an icon directory as in an .ico file's resource form: a 6-byte header and one
// 14-byte entry per image, little-endian, whose last field is the number of the "ICON" resource holding the
// image), "ICON" (one image as PNG bytes, named by its number), "HTML" (ANSI text), "VERSION" (key=value lines).
#include <stdint.h>

#define QVN4_PACK_TABLE_SYMBOL "qvn4PackResources"
#define QVN4_PACK_TABLE_LAYOUT 1u
#define QVN4_PACK_LANGUAGE 1033u

typedef struct QVN4_PACK_RESOURCE {
    const char* pszType;
    const char* pszName; // a name, or a number written in decimal
    uint32_t wLanguage;
    uint32_t cbData;
    const unsigned char* pData;
} QVN4_PACK_RESOURCE;

typedef struct QVN4_PACK_TABLE {
    uint32_t nLayout; // QVN4_PACK_TABLE_LAYOUT
    uint32_t nResources;
    const QVN4_PACK_RESOURCE* pResources;
} QVN4_PACK_TABLE;

enum { QVN4_ICON_DIR_HEADER = 6, QVN4_ICON_DIR_ENTRY = 14 };
