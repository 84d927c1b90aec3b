#pragma once
// What driver threads need of a button that owns a hold (its signal repeats while it is held): its pressed
// state and the count of queued sends that name it. The button derives from this class; the workers touch
// nothing else of it, so this part stays valid until its own destructor has run.
//
// Threads: the user-interface thread sets the pressed state; driver workers read it while they repeat a
// signal; send queues count their entries. Both locks are innermost: nothing is called while one is held.
#include "drivers/PendingSends.h"
#include "platform/WinTypes.h"

#include <mutex>

class CHoldOwner;

// Something that keeps a hold owner's address beyond a call: a send queue whose entries name it.
class IHoldOwnerHolder
{
public:
    // Drop every entry naming pOwner and hand its counts back; an entry being sent is let go first (its
    // repeat ends as if the button were released). Called on the thread that destroys the owner, with none
    // of the owner's locks held. When it returns the holder must never touch the owner again.
    virtual void Withdraw(const CHoldOwner* pOwner) = 0;

protected:
    ~IHoldOwnerHolder() = default;
};

class CHoldOwner
{
public:
    CHoldOwner() = default;
    CHoldOwner(const CHoldOwner&) = delete;
    CHoldOwner& operator=(const CHoldOwner&) = delete;

    // FALSE for a null owner.
    static BOOL IsPressed(const CHoldOwner* pOwner);
    void SetPressed(BOOL bPressed);

    // A send queue counts each entry naming the owner (+1 queued, -1 finished; never below 0) with itself as
    // holder, so that the owner can have it withdraw. A null owner is ignored.
    static void AddPendingSend(CHoldOwner* pOwner, BOOL bAdd, IHoldOwnerHolder* pHolder);
    int GetPendingSends() const;

protected:
    // Clears the pressed state and has every holder still counting withdraw its entries.
    ~CHoldOwner();

private:
    mutable std::mutex m_csPressed;
    BOOL m_bPressed = false;
    TPendingSends<IHoldOwnerHolder> m_pendingSends;
};
