#include "panels/ColorDef.h"

#include "panels/QuilvaneButton.h"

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
    if (ar.IsStoring())
        ar << m_bySetFlags << m_byReservedB << m_byReservedA << DWORD(m_clrFill) << DWORD(m_clrText);
    else
        ar >> m_bySetFlags >> m_byReservedB >> m_byReservedA >> m_clrFill >> m_clrText;
}
