/*
 * Checks the rules by which one dialog at a time waits for a clicked button. A fake host logs the
 * calls it receives and two fake dialogs record what they are offered, so a test drives CClickSink
 * and then reads those records. The waiting dialog also shows in the global g_pClickSink.
 */
#include "app/AppGlobals.h"
#include "app/ClickSink.h"
#include "app/QuilvaneSETDialog.h"
#include "panels/UserButton.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{
class FakeSinkHost : public IClickSinkHost
{
public:
    void Beep() override { log << "beep"; }
    void EnableButtonKit(bool bEnable) override { log << (bEnable ? "kit on" : "kit off"); }
    void RefreshStatusSoon() override { log << "status"; }
    QStringList log;
};

class FakeSetDialog : public CQuilvaneSETDialog
{
public:
    BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL bFromList) override
    {
        offered = object;
        offeredCode = code;
        fromList = bFromList;
        return 1;
    }
    void FinishSet() override { ++finished; }
    CQuilvaneButton* offered = nullptr;
    WORD offeredCode = 0;
    // Starts at 1, so the false found after a click must come from the call.
    BOOL fromList = 1;
    int finished = 0;
};

class ClickSinkTest : public ::testing::Test
{
protected:
    // The global outlives the fixture's dialogs, so a test that ends with one still waiting would
    // otherwise leave it dangling.
    ~ClickSinkTest() override { g_pClickSink = nullptr; }
    FakeSinkHost host;
    CClickSink sinks{host};
    FakeSetDialog first, second;
};
} // namespace

TEST_F(ClickSinkTest, OneDialogWaitsAtATimeAndTheKitIsDisabledMeanwhile)
{
    EXPECT_TRUE(sinks.SetClickSink(&first));
    EXPECT_FALSE(sinks.SetClickSink(&second));
    EXPECT_EQ(g_pClickSink, &first);
    EXPECT_TRUE(sinks.SetClickSink(nullptr));
    // The refused second dialog adds only the beep; the kit comes back when null ends the wait.
    EXPECT_EQ(host.log, (QStringList{"kit off", "status", "beep", "kit on", "status"}));
    EXPECT_TRUE(sinks.SetClickSink(&second));
}

TEST_F(ClickSinkTest, AClickedObjectIsOfferedToTheWaitingDialog)
{
    CUserButton button;
    sinks.NotifyClickSink(&button, 3); // nobody waits: nothing to offer to
    ASSERT_TRUE(sinks.SetClickSink(&first));
    sinks.NotifyClickSink(&button, 3);
    EXPECT_EQ(first.offered, &button);
    EXPECT_EQ(first.offeredCode, 3);
    EXPECT_FALSE(first.fromList);
}

TEST_F(ClickSinkTest, ClosingTheSheetFinishesTheWaitingDialog)
{
    EXPECT_FALSE(sinks.CancelClickSink());
    ASSERT_TRUE(sinks.SetClickSink(&first));
    EXPECT_TRUE(sinks.CancelClickSink());
    EXPECT_EQ(first.finished, 1);
    EXPECT_EQ(g_pClickSink, nullptr);
}
