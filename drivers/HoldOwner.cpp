/*
 * Keeps the pressed state under its own lock and passes send counts to m_pendingSends; on
 * destruction the state is cleared first, so a repeating worker can stop before the holders
 * withdraw.
 */
#include "drivers/HoldOwner.h"

CHoldOwner::~CHoldOwner()
{
    SetPressed(false);
    m_pendingSends.WithdrawAll(this);
}

BOOL CHoldOwner::IsPressed(const CHoldOwner* pOwner)
{
    if (!pOwner)
        return false;
    std::lock_guard lock(pOwner->m_csPressed);
    return pOwner->m_bPressed;
}

void CHoldOwner::SetPressed(BOOL bPressed)
{
    std::lock_guard lock(m_csPressed);
    m_bPressed = bPressed;
}

void CHoldOwner::AddPendingSend(CHoldOwner* pOwner, BOOL bAdd, IHoldOwnerHolder* pHolder)
{
    if (pOwner)
        pOwner->m_pendingSends.Add(bAdd, pHolder);
}

int CHoldOwner::GetPendingSends() const
{
    return m_pendingSends.Count();
}
