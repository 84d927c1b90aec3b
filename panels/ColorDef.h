#pragma once
// One optional pair of colours, text and fill, each with its own "set" flag. An unset colour is inherited
// from the group, then the device, then the system colours. Stored inside its owner's Serialize.
#include "platform/Archive.h"

class IExportWriter;

class CColor_Def : public CObject
{
    DECLARE_SERIAL(CColor_Def)
public:
    static constexpr BYTE kFillSet = 0x01;
    static constexpr BYTE kTextSet = 0x02;

    // Selector CLRSEL_TEXT picks the text colour, any other the fill colour. Returns whether that colour is
    // set, writing it to out (when not null) if so.
    BOOL GetColor(DWORD selector, COLORREF* out) const;
    // The rule of devices and groups: the record answers when any set flag is among the selector's low four
    // bits; then the text colour (selector CLRSEL_TEXT) or the fill colour is written.
    BOOL MatchColor(DWORD selector, COLORREF* out) const;
    // Sets that colour, or with null clears its flag so that it is inherited.
    void SetColor(DWORD selector, const COLORREF* color);

    // Flags, reserved B, reserved A, fill, text: 11 bytes.
    void Serialize(CArchive& ar) override;
    // The same five fields into the export stream.
    void Export(IExportWriter& ex) const;

    COLORREF m_clrFill = 0;
    COLORREF m_clrText = 0;
    // Carried, copied and stored unchanged; nothing reads them.
    BYTE m_byReservedA = 0xFF;
    BYTE m_byReservedB = 0xFF;
    BYTE m_bySetFlags = 0;
};

// The system's colour at the end of every colour chain: the button text colour for selector CLRSEL_TEXT,
// else the button face colour.
COLORREF SystemButtonColor(DWORD selector);
