/*
 * Keeps two optional colours whose presence is held in flag bits, so a cleared colour keeps its
 * old value but no longer answers. GetColor tests the flag of the colour asked for, while
 * MatchColor tests the selector's own low bits against the flags. SystemButtonColor supplies the
 * colour for callers that got no answer from a record.
 */
#include "panels/ColorDef.h"

#include "drivers/ExportWriter.h"
#include "panels/QuilvaneButton.h"

#include <QGuiApplication>
#include <QPalette>

IMPLEMENT_SERIAL(CColor_Def, CObject, kCurrentSchema)

namespace
{
bool IsText(DWORD selector)
{
    return selector & CLRSEL_TEXT;
}
} // namespace

BOOL CColor_Def::GetColor(DWORD selector, COLORREF* out) const
{
    const BYTE flag = IsText(selector) ? kTextSet : kFillSet;
    if (!(m_bySetFlags & flag))
        return 0;
    if (out)
        *out = IsText(selector) ? m_clrText : m_clrFill;
    return 1;
}

BOOL CColor_Def::MatchColor(DWORD selector, COLORREF* out) const
{
    // Flags 0x02 with selector low bits 0x01 share no bit, so the record does not answer and out
    // stays untouched.
    if (!(m_bySetFlags & selector & 0x0F))
        return 0;
    if (out)
        *out = IsText(selector) ? m_clrText : m_clrFill;
    return 1;
}

void CColor_Def::SetColor(DWORD selector, const COLORREF* color)
{
    const BYTE flag = IsText(selector) ? kTextSet : kFillSet;
    if (!color) {
        m_bySetFlags &= BYTE(~flag);
        return;
    }
    (IsText(selector) ? m_clrText : m_clrFill) = *color;
    m_bySetFlags |= flag;
}

void CColor_Def::Serialize(CArchive& ar)
{
    // Reserved B comes before reserved A in both directions and in Export; loading depends on this
    // order.
    if (ar.IsStoring())
        ar << m_bySetFlags << m_byReservedB << m_byReservedA << DWORD(m_clrFill) << DWORD(m_clrText);
    else
        ar >> m_bySetFlags >> m_byReservedB >> m_byReservedA >> m_clrFill >> m_clrText;
}

void CColor_Def::Export(IExportWriter& ex) const
{
    if (!ex.IsStoring())
        return;
    ex.WriteByte(m_bySetFlags);
    ex.WriteByte(m_byReservedB);
    ex.WriteByte(m_byReservedA);
    ex.WriteDword(m_clrFill);
    ex.WriteDword(m_clrText);
}

COLORREF SystemButtonColor(DWORD selector)
{
    const QColor color = QGuiApplication::palette().color(IsText(selector) ? QPalette::ButtonText : QPalette::Button);
    // Red goes in the lowest byte: red 0x12, green 0x34, blue 0x56 give 0x00563412.
    return COLORREF(color.red()) | COLORREF(color.green()) << 8 | COLORREF(color.blue()) << 16;
}
