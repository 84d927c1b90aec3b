#include "resources/StringTable.h"

// Kept sorted by id: lookups search it by halves.
const RES_STRING g_aStringTable[] = {
    {2204, u"NOT DEFINED"},
    {2231, u"Error: Dongle"},
};

const std::size_t g_nStringTableSize = sizeof(g_aStringTable) / sizeof(g_aStringTable[0]);
