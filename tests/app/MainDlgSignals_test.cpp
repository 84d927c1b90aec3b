#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/Serial_IO.h"
#include "panels/MainWindowMessages.h"
#include "panels/UserButton.h"

#include <gtest/gtest.h>

namespace
{
class CountingButton : public CUserButton
{
public:
    int Click(DWORD flags, WORD, DWORD) override
    {
        lastFlags = flags;
        return ++clicks;
    }
    int clicks = 0;
    DWORD lastFlags = 0;
};

LPARAM GuidParam(const QByteArray& guid)
{
    return reinterpret_cast<LPARAM>(guid.constData());
}
} // namespace

// A page clicks a registered button by its GUID through the main window.
TEST(MainDlgSignals, AGuidClickReachesTheRegisteredButton)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CountingButton other, button;
    ASSERT_TRUE(h.dlg->RemoteTriggers().Register(&other, 1));
    ASSERT_TRUE(h.dlg->RemoteTriggers().Register(&button, 1));

    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(button.m_aGuid)), 1);
    EXPECT_EQ(button.clicks, 1);
    EXPECT_EQ(button.lastFlags, 1u);
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, 0), 0);
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(QByteArray(16, '\x11'))), -1);
    g_bModalEditActive = 1;
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(button.m_aGuid)), -1);
    g_bModalEditActive = 0;
    EXPECT_EQ(button.clicks, 1);
    EXPECT_EQ(other.clicks, 0);
    EXPECT_TRUE(h.dlg->RemoteTriggers().Register(&other, 0));
    EXPECT_TRUE(h.dlg->RemoteTriggers().Register(&button, 0));
}

TEST(MainDlgSignals, ASignalFromASlotWithoutDriverIsIgnored)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    DONGLE_SLOT empty;
    EXPECT_EQ(h.dlg->OnMessage(UM_SIGNAL_RECEIVED, 0, reinterpret_cast<LPARAM>(&empty)), 0);
    EXPECT_EQ(h.dlg->OnMessage(UM_SIGNAL_RECEIVED, 0, 0), 0);
}
