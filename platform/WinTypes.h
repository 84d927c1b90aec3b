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
