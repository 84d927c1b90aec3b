#pragma once
// The program's string table: texts by id, sorted by id.
#include <cstddef>
#include <cstdint>

struct RES_STRING {
    std::uint32_t id;
    const char16_t* text;
};

extern const RES_STRING g_aStringTable[];
extern const std::size_t g_nStringTableSize;
