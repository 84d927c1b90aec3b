#pragma once
// Fixed-width names the rest of the program uses where the data keeps Windows widths
// (file records, message parameters, registry values).
#include <QtGlobal>

using BYTE = quint8;
using WORD = quint16;
using DWORD = quint32;
using UINT = quint32;
using LONG = qint32;
using BOOL = int;
using WPARAM = quintptr;
using LPARAM = qintptr;
using LRESULT = qintptr;

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

using COLORREF = DWORD; // 0x00BBGGRR

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    bool operator==(const RECT&) const = default;
};

// 100-ns intervals since 1601-01-01 UTC, split in two halves.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};
