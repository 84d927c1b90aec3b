/*
 * Drives the main dialog's device tabs through the messages and commands the program itself uses,
 * and checks that the tab strip, the device list and the saved state stay in step. Tab index and
 * device index are different numbers as soon as a device is hidden, so many checks compare the
 * two. Most tests run on the harness's simple store, started with a list of device names; the last
 * uses the real configuration to follow a save and a second start. Questions to the user are
 * answered from h.prompts, which also records the boxes shown.
 */
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include "support/QtPrinters.h"

#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace
{

QStringList DeviceNames(const CMainDlgHarness& h)
{
    return h.store->DeviceNames();
}

void Command(CMainDlgHarness& h, UINT id)
{
    h.dlg->OnMessage(WM_COMMAND, id, 0);
}

// The step may be negative, so it is widened as a signed number before it becomes the unsigned
// WPARAM; -1 then arrives with all bits set and can be turned back into -1. The last parameter
// tells a step (1) from an index (0).
LRESULT SelectTab(CMainDlgHarness& h, int indexOrStep, bool bRelative)
{
    return h.dlg->OnMessage(UM_SELECT_TAB, WPARAM(qintptr(indexOrStep)), bRelative ? 1 : 0);
}

// The tab strip, the current device and the saved selection agree.
void ExpectSelected(const CMainDlgHarness& h, int index)
{
    EXPECT_EQ(h.Tabs()->currentIndex(), index);
    EXPECT_EQ(h.dlg->GetSelectedTab(), index);
    EXPECT_EQ(h.dlg->GetCurrentDevice(), h.dlg->GetTabDevice(index));
    EXPECT_EQ(h.store->selectedTab, index);
}

} // namespace

TEST(MainDlgTabs, StartSelectsTheSavedTabAndItsDevice)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV", "Amp", "DVD"}));
    EXPECT_EQ(h.TabTexts(), (QStringList{"TV", "Amp", "DVD"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.dlg->GetTabDevice(i), h.Device(i));
    EXPECT_EQ(h.dlg->GetTabDevice(3), nullptr);
    ExpectSelected(h, 0);
    EXPECT_EQ(h.dlg->GetDeviceCount(), 3);
    EXPECT_EQ(h.dlg->GetDevice(2), h.Device(2));
    EXPECT_EQ(h.dlg->GetDevice(3), nullptr);
    EXPECT_EQ(h.dlg->GetDeviceIndex(h.Device(2)), 2);
    // Null gives 0, the same as the first device, so the result alone does not tell whether a
    // device was found.
    EXPECT_EQ(h.dlg->GetDeviceIndex(nullptr), 0);

    h.Tabs()->setCurrentIndex(2); // as a click on the tab
    ExpectSelected(h, 2);
}

// One message and its outcome: result is 0 when the selection was carried out and 1 when the index
// was refused, in which case selected equals from.
struct StepCase {
    int from;
    int indexOrStep;
    bool bRelative;
    LRESULT result;
    int selected;
};

TEST(MainDlgTabs, SelectTabMessageStepsAroundBothWaysAndRefusesAnIndexPastTheEnd)
{
    // Steps wrap around the three tabs however long they are: 0 + 5 gives 5, which is tab 2, and 0
    // - 4 gives -4, which is also tab 2. Indexes do not wrap: 3 is one past the end and is
    // refused.
    const StepCase cases[] = {
        {0, -1, true, 0, 2}, {2, 1, true, 0, 0},  {0, 5, true, 0, 2},  {0, -4, true, 0, 2},
        {1, 0, true, 0, 1},  {0, 2, false, 0, 2}, {1, 3, false, 1, 1}, {1, 99, false, 1, 1},
    };
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B", "C"}));
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " by " << c.indexOrStep
                                        << (c.bRelative ? " step" : ""));
        h.dlg->SelectTab(c.from);
        EXPECT_EQ(SelectTab(h, c.indexOrStep, c.bRelative), c.result);
        ExpectSelected(h, c.selected);
    }
    // Unlike the message, a direct call brings an index outside the range to the nearest end and
    // returns the tab it chose: 7 becomes 2 and -3 becomes 0.
    EXPECT_EQ(h.dlg->SelectTab(7), 2) << "SelectTab itself clamps";
    EXPECT_EQ(h.dlg->SelectTab(-3), 0);
}

TEST(MainDlgTabs, SelectTabOfFindsTheDeviceOfAButton)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B", "C"}));
    CUserButton* button = AddButton(*h.Device(2), "Play");
    h.dlg->SelectTabOf(button);
    ExpectSelected(h, 2);
    h.dlg->SelectTabOf(h.Device(1));
    ExpectSelected(h, 1);
    // Null selects the first tab; it does not leave the selection at tab 1.
    h.dlg->SelectTabOf(nullptr);
    ExpectSelected(h, 0);
}

// A device shown only in Learn Mode: its tab goes and comes back, and the selected device stays selected.
TEST(MainDlgTabs, HiddenDevicesHaveTabsOnlyInLearnMode)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "Hidden", "B"}));
    h.dlg->SelectTab(2);
    h.Device(1)->m_wFlags |= DEVF_HIDE_OUTSIDE_LEARN;
    h.dlg->RebuildTabs(true);
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "B"}));
    // The selected device is still number 2 in the list, but with the tab before it gone its tab
    // is number 1.
    ExpectSelected(h, 1);
    EXPECT_EQ(h.dlg->GetCurrentDevice(), h.Device(2));

    h.dlg->SetLearnMode(true);
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "Hidden", "B"}));
    ExpectSelected(h, 2);

    h.dlg->SetLearnMode(false);
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "B"}));
    EXPECT_EQ(h.dlg->GetCurrentDevice(), h.Device(2));
}

// Each tab is filled with its device's fill colour, or the system's when the device has none.
TEST(MainDlgTabs, TabsAreDrawnInTheirDevicesColours)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"Red", "Plain", "Blue"}));
    // A COLORREF has red in its lowest byte and blue in the third, so these constants read the
    // other way round from the usual RRGGBB.
    const COLORREF red = 0x0000FF;
    const COLORREF blue = 0xFF0000;
    h.Device(0)->SetColor(CLRSEL_FILL, &red);
    h.Device(2)->SetColor(CLRSEL_FILL, &blue);
    QTabBar* bar = h.Tabs()->tabBar();
    const QImage image = bar->grab().toImage();
    // Takes a pixel an eighth of the width from the left and a little below a quarter of the
    // height, so that it shows the tab's fill and not the text in the middle or the border.
    const auto colourNearCorner = [&](int index) {
        const QRect rect = bar->tabRect(index);
        return image.pixelColor(rect.left() + rect.width() / 8, rect.top() + rect.height() / 4 + 2);
    };
    EXPECT_EQ(colourNearCorner(0), QColor(255, 0, 0));
    EXPECT_EQ(colourNearCorner(2), QColor(0, 0, 255));
    const COLORREF system = SystemButtonColor(CLRSEL_FILL);
    EXPECT_EQ(colourNearCorner(1), QColor(system & 0xFF, (system >> 8) & 0xFF, (system >> 16) & 0xFF));
}

TEST(MainDlgTabs, WithEveryDeviceHiddenANoticeShowsAndNoDeviceIsCurrent)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B"}));
    for (int i = 0; i < 2; ++i)
        h.Device(i)->m_wFlags |= DEVF_HIDE_OUTSIDE_LEARN;
    h.dlg->RebuildTabs(false);
    EXPECT_EQ(h.Tabs()->count(), 0);
    EXPECT_EQ(h.dlg->GetCurrentDevice(), nullptr);
    // The notice is a child of the tab widget and is found by its object name, "144".
    const auto* notice = h.Tabs()->findChild<QLabel*>("144");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "All device tabs are hidden.\nGo to Learn Mode to view them.");
    // The message must cope with a count of zero, where wrapping a step around the tabs would
    // divide by zero. It reports 0, as for a step that worked.
    EXPECT_EQ(SelectTab(h, 1, true), 0) << "no tabs: nothing to step";

    h.dlg->SetLearnMode(true);
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "B"}));
    // The label must be gone from the tab widget, not merely hidden, or findChild would still
    // return it.
    EXPECT_EQ(h.Tabs()->findChild<QLabel*>("144"), nullptr);
    EXPECT_EQ(h.dlg->GetCurrentDevice(), h.Device(0));
}

TEST(MainDlgDevices, InsertNewGoesAfterTheCurrentDeviceAndIsSelected)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV", "Amp"}));
    Command(h, ID_DEVICE_INSERT_EMPTY);
    EXPECT_EQ(DeviceNames(h), (QStringList{"TV", "*New", "Amp"}));
    EXPECT_EQ(h.TabTexts(), (QStringList{"TV", "*New", "Amp"}));
    ExpectSelected(h, 1);
    EXPECT_EQ(h.dlg->GetCurrentDevice()->GetItemCount(), 0);
    EXPECT_EQ(h.dlg->GetCurrentDevice()->m_aGuid.size(), 16) << "a new device has its own GUID";
}

TEST(MainDlgDevices, InsertCopyCountsTheNameUp)
{
    // A number at the end of the name is counted up, and a name without one gets a 1. The digits
    // are read as a number, so leading zeros are lost: "007" becomes 8, and "Disc 09" becomes
    // "Disc 10". Digits elsewhere do not count: "A1B" becomes "A1B1", and in "Zone 2 Amp 19" just
    // the 19 changes.
    const std::pair<const char*, const char*> names[] = {
        {"TV", "TV1"}, {"TV9", "TV10"},        {"Amp", "Amp1"}, {"Amp1", "Amp2"},
        {"007", "8"},  {"Disc 09", "Disc 10"}, {"A1B", "A1B1"}, {"Zone 2 Amp 19", "Zone 2 Amp 20"},
    };
    for (const auto& [name, copy] : names) {
        SCOPED_TRACE(name);
        CMainDlgHarness h;
        ASSERT_TRUE(h.StartWith({name, "Other"}));
        Command(h, ID_DEVICE_INSERT_COPY);
        EXPECT_EQ(DeviceNames(h), (QStringList{name, copy, "Other"}));
        ExpectSelected(h, 1);
    }
}

TEST(MainDlgDevices, InsertCopyTakesTheItemsAndSettingsOfTheCurrentDevice)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV"}));
    CIRDevice* source = h.Device(0);
    CUserButton* power = AddButton(*source, "Power");
    source->m_nBand = 3;
    Command(h, ID_DEVICE_INSERT_COPY);
    ASSERT_EQ(h.dlg->GetDeviceCount(), 2);
    CIRDevice* copy = h.Device(1);
    EXPECT_EQ(copy, h.dlg->GetCurrentDevice());
    EXPECT_EQ(copy->GetName(), "TV1");
    EXPECT_EQ(copy->m_nBand, 3);
    ASSERT_EQ(copy->GetItemCount(), 1);
    // The copy has a button of its own with the same name, so changing or deleting one device
    // leaves the other's buttons alone. The GUID below must differ too, as it tells the devices
    // apart.
    EXPECT_NE(copy->GetItemAt(0), power);
    EXPECT_EQ(AsClickable(copy->GetItemAt(0))->GetName(-1), "Power");
    EXPECT_NE(copy->m_aGuid, source->m_aGuid);
}

TEST(MainDlgDevices, InsertCopyWithoutACurrentDeviceInsertsAnEmptyDeviceFirst)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A"}));
    h.Device(0)->m_wFlags |= DEVF_HIDE_OUTSIDE_LEARN;
    h.dlg->RebuildTabs(true);
    ASSERT_EQ(h.dlg->GetCurrentDevice(), nullptr);
    Command(h, ID_DEVICE_INSERT_COPY);
    // With no current device there is nothing to copy and no place to insert after, so the command
    // makes an empty device at the front. It is not hidden, so it gets the single tab.
    EXPECT_EQ(DeviceNames(h), (QStringList{"*New", "A"}));
    EXPECT_EQ(h.TabTexts(), QStringList{"*New"});
    EXPECT_EQ(h.dlg->GetCurrentDevice(), h.Device(0));
    EXPECT_EQ(h.Tabs()->findChild<QLabel*>("144"), nullptr) << "the notice goes with a tab to show";
}

TEST(MainDlgDevices, MoveExchangesTheNeighboursAndStopsAtTheEnds)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B", "C"}));
    // Kept as a pointer, because the device's index changes with the move; the tab must lead to
    // the same object afterwards, not to a new one with its name.
    CIRDevice* b = h.Device(1);
    h.dlg->SelectTab(1);
    Command(h, ID_DEVICE_MOVE_RIGHT);
    EXPECT_EQ(DeviceNames(h), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(h.dlg->GetTabDevice(2), b);
    ExpectSelected(h, 2);

    Command(h, ID_DEVICE_MOVE_RIGHT);
    EXPECT_EQ(DeviceNames(h), (QStringList{"A", "C", "B"})) << "already last";
    ExpectSelected(h, 2);

    // Two moves from the right end: A C B becomes A B C and then B A C, with the selection
    // following B from tab 2 to tab 0.
    Command(h, ID_DEVICE_MOVE_LEFT);
    Command(h, ID_DEVICE_MOVE_LEFT);
    EXPECT_EQ(DeviceNames(h), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(h.TabTexts(), (QStringList{"B", "A", "C"}));
    ExpectSelected(h, 0);
    Command(h, ID_DEVICE_MOVE_LEFT);
    EXPECT_EQ(DeviceNames(h), (QStringList{"B", "A", "C"})) << "already first";
}

TEST(MainDlgDevices, DeletingAnEmptyDeviceAsksNothingAndTheNextTabTakesItsPlace)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B", "C"}));
    h.dlg->SelectTab(1);
    Command(h, ID_DEVICE_DELETE);
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
    EXPECT_EQ(DeviceNames(h), (QStringList{"A", "C"}));
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "C"}));
    // The index stays 1 but now belongs to C, so the current device has to be set anew even though
    // the tab number did not change.
    ExpectSelected(h, 1);
    EXPECT_EQ(h.dlg->GetCurrentDevice()->GetName(), "C");

    Command(h, ID_DEVICE_DELETE);
    EXPECT_EQ(h.TabTexts(), QStringList{"A"}) << "the last tab went: the one to its left is selected";
    ExpectSelected(h, 0);
}

TEST(MainDlgDevices, DeletingADeviceWithButtonsAsksFirst)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV", "Amp"}));
    AddButton(*h.Device(0), "Power");
    // The first round answers No and must leave the list as it was; the second answers Yes to the
    // same question and the device goes.
    h.prompts.answer = IDNO;
    Command(h, ID_DEVICE_DELETE);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, LoadResString(2005).arg("TV"));
    EXPECT_TRUE(h.prompts.boxes[0].text.contains("delete tab \"TV\"???"));
    EXPECT_EQ(h.prompts.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(DeviceNames(h), (QStringList{"TV", "Amp"}));

    h.prompts.answer = IDYES;
    Command(h, ID_DEVICE_DELETE);
    EXPECT_EQ(DeviceNames(h), QStringList{"Amp"});
    EXPECT_EQ(h.TabTexts(), QStringList{"Amp"});
    ExpectSelected(h, 0);
}

TEST(MainDlgDevices, ADeviceWaitingForPowerOnIsNotDeleted)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"TV", "Amp"}));
    // The device has no buttons, so without the waiting count it would be deleted with no box at
    // all. The box recorded here is therefore the refusal, which offers OK and no choice.
    h.Device(0)->m_nPowerOnWaits = 1;
    Command(h, ID_DEVICE_DELETE);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, LoadResString(2155));
    EXPECT_EQ(h.prompts.boxes[0].caption, "Delete Device");
    EXPECT_EQ(h.prompts.boxes[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(DeviceNames(h), (QStringList{"TV", "Amp"}));
    EXPECT_EQ(h.TabTexts(), (QStringList{"TV", "Amp"}));
    // The count is put back so that the device no longer counts as waiting when the harness is
    // taken down.
    h.Device(0)->m_nPowerOnWaits = 0;
}

TEST(MainDlgDevices, DeviceCommandsWithoutACurrentDeviceChangeNothing)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B"}));
    for (int i = 0; i < 2; ++i)
        h.Device(i)->m_wFlags |= DEVF_HIDE_OUTSIDE_LEARN;
    h.dlg->RebuildTabs(true);
    for (UINT id : {ID_DEVICE_DELETE, ID_DEVICE_MOVE_LEFT, ID_DEVICE_MOVE_RIGHT})
        Command(h, id);
    EXPECT_EQ(DeviceNames(h), (QStringList{"A", "B"}));
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

// What the file keeps: the devices in their new order and the tab selected last.
TEST(MainDlgDevices, TheConfigurationKeepsTheChanges)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B"}));
    // The copy goes in after A, giving A A1 B, and the move puts it first, giving A1 A B. Its tab,
    // 0, is the one saved.
    Command(h, ID_DEVICE_INSERT_COPY);
    Command(h, ID_DEVICE_MOVE_LEFT);
    EXPECT_EQ(h.store->selectedTab, 0);
    h.dlg->ExitProgram(true);
    EXPECT_EQ(h.ReadConfig("\\Quilvane.cfg"), "339\nA1\nA\nB");
}

// With the program's own configuration: the next start finds the devices as they were left, and a deleted
// device's buttons are gone from the macros of the others.
TEST(MainDlgDevices, TheProgramsConfigurationKeepsTheChangesAndDropsReferencesToDeletedButtons)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    AddButton(*h.dlg->GetCurrentDevice(), "Power");
    Command(h, ID_DEVICE_INSERT_COPY);
    Command(h, ID_DEVICE_INSERT_EMPTY);
    CUserButton* macro = AddButton(*h.dlg->GetCurrentDevice(), "All off");
    // The order is now *New with Power, *New1 as its copy, and the new *New holding the macro. The
    // copy is fetched here, while it is still number 1.
    CIRDevice* copy = h.dlg->GetDevice(1);
    // One step names a button of the device to be deleted and one a button of a device that stays,
    // so the test can see that no more than the first is dropped.
    macro->m_macroSteps.Add(copy->GetItemAt(0), 0);
    macro->m_macroSteps.Add(h.dlg->GetDevice(0)->GetItemAt(0), 0);
    // The macro's device changes places with the copy, which is now the last tab and is deleted
    // below. It has a button, so the deletion needs the Yes.
    Command(h, ID_DEVICE_MOVE_LEFT);
    EXPECT_EQ(h.TabTexts(), (QStringList{"*New", "*New", "*New1"}));
    h.dlg->SelectTab(2);
    h.prompts.answer = IDYES;
    Command(h, ID_DEVICE_DELETE);
    EXPECT_EQ(macro->m_macroSteps.GetSize(), 1) << "the step naming the deleted device's button went";
    h.dlg->ExitProgram(true);

    // The second start reads the file that ExitProgram wrote. Pointers from the first run are not
    // used from here on; the devices are fetched again from the dialog.
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.TabTexts(), (QStringList{"*New", "*New"}));
    ASSERT_EQ(h.dlg->GetDeviceCount(), 2);
    EXPECT_EQ(h.dlg->GetDevice(0)->GetItemCount(), 1);
    EXPECT_EQ(h.dlg->GetDevice(1)->GetItemCount(), 1);
}
