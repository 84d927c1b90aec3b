/*
 * Checks how CHoldOwner tracks its pressed state and pending sends, and what its destruction tells
 * the holders. A holder passes itself to AddPendingSend; when the owner dies, Withdraw reaches
 * those with sends still counted.
 */
#include "drivers/HoldOwner.h"

#include "SendQueueTestUtil.h"

#include <QList>
#include <gtest/gtest.h>

namespace
{

class RecordingHolder : public IHoldOwnerHolder
{
public:
    void Withdraw(const CHoldOwner* pOwner) override
    {
        withdrawn.append(pOwner);
        pressedDuringWithdraw = CHoldOwner::IsPressed(pOwner);
        // Gives back a send while the owner is being destroyed, so the owner must stand a change
        // to its counts in the middle of its calls.
        CHoldOwner::AddPendingSend(const_cast<CHoldOwner*>(pOwner), false, this);
    }
    QList<const CHoldOwner*> withdrawn;
    // Starts as true, so a Withdraw that never came fails the check for false.
    BOOL pressedDuringWithdraw = true;
};

TEST(HoldOwner, PressedStateAndNullOwner)
{
    FakeButton button;
    EXPECT_FALSE(CHoldOwner::IsPressed(&button));
    button.SetPressed(true);
    EXPECT_TRUE(CHoldOwner::IsPressed(&button));
    EXPECT_FALSE(CHoldOwner::IsPressed(nullptr));
    CHoldOwner::AddPendingSend(nullptr, true, nullptr);
}

TEST(HoldOwner, CountsNeverGoBelowZero)
{
    FakeButton button;
    RecordingHolder holder;
    CHoldOwner::AddPendingSend(&button, true, &holder);
    CHoldOwner::AddPendingSend(&button, true, nullptr);
    EXPECT_EQ(button.GetPendingSends(), 2);
    // Two sends were added, so the third removal meets a count of 0.
    for (int i = 0; i < 3; ++i)
        CHoldOwner::AddPendingSend(&button, false, &holder);
    EXPECT_EQ(button.GetPendingSends(), 0);
}

TEST(HoldOwner, DestructionReleasesTheHoldAndAsksEachHolderStillCounting)
{
    RecordingHolder counting, finished;
    // Compared after the button is gone, but never dereferenced.
    const CHoldOwner* address = nullptr;
    {
        FakeButton button;
        address = &button;
        button.SetPressed(true);
        CHoldOwner::AddPendingSend(&button, true, &counting);
        // Two counted sends still bring one Withdraw.
        CHoldOwner::AddPendingSend(&button, true, &counting);
        CHoldOwner::AddPendingSend(&button, true, &finished);
        CHoldOwner::AddPendingSend(&button, false, &finished);
    }
    EXPECT_EQ(counting.withdrawn, QList<const CHoldOwner*>{address});
    EXPECT_FALSE(counting.pressedDuringWithdraw) << "a repeat in progress sees the button released";
    EXPECT_TRUE(finished.withdrawn.isEmpty());
}

} // namespace
