/*
 * Runs the device property sheet from the main window's menu command and checks what its Basic,
 * Color and Advanced tabs show and what OK or Cancel leaves in the device. Most tests install a
 * callback as answerDialog. The menu command opens the sheet, the callback gets it, works the
 * controls and returns the sheet's result, and only then does the test go on to check the device.
 * The last test uses the real prompts instead and drives the sheet from a timer. Editors and
 * dialogs are registered program-wide, so a test has to register what it needs before it runs the
 * command.
 */
#include "MainDlgHarness.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "editors/ButtonListEditor.h"
#include "editors/ButtonViewers.h"
#include "editors/DevicePropTabs.h"
#include "editors/DragList.h"
#include "editors/TabbedPropSheet.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/QuilvaneButton.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonArray.h"
#include "panels/UserButtonView.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <vector>

namespace
{

// Controls carry their decimal id as object name. The result is null if the page has no such child
// or the child is of another type.
template <typename T> T* Control(QWidget& page, UINT id)
{
    return page.findChild<T*>(QString::number(id));
}

// Changing the check state makes the list widget report a changed item, so the page reacts as it
// does to a user's tick. Setting the state a row already has reports nothing.
void Tick(CTabPropDeviceBasic& page, int row, bool on)
{
    Control<QListWidget>(page, CTabPropDeviceBasic::IDC_DONGLES)
        ->item(row)
        ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// One digit per row, in row order: "0100" means that only row 1 can be ticked.
QString Enabled(CTabPropDeviceBasic& page)
{
    QString s;
    auto* list = Control<QListWidget>(page, CTabPropDeviceBasic::IDC_DONGLES);
    for (int i = 0; i < list->count(); ++i)
        s += list->item(i)->flags() & Qt::ItemIsEnabled ? u'1' : u'0';
    return s;
}

// The sheet, shown on the tab; null (a test failure) when the dialog is not the device sheet.
template <typename Page> Page* ShowTab(QDialog& dialog, int tab)
{
    // EXPECT is used because a function that returns a value cannot use ASSERT. Callers have to
    // test the result for null and give up with IDCANCEL.
    auto* sheet = dynamic_cast<CTabbedPropSheet*>(&dialog);
    EXPECT_NE(sheet, nullptr);
    if (!sheet)
        return nullptr;
    sheet->show();
    sheet->findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB))->setCurrentIndex(tab);
    // The page is fetched after the tab change, since GetCurrentPage follows the selected tab. The
    // cast also checks that the tab number leads to the expected kind of page.
    auto* page = qobject_cast<Page*>(sheet->GetCurrentPage());
    EXPECT_NE(page, nullptr);
    return page;
}

// "Device Properties..." from the device tab menu in Learn Mode; false when the command is missing.
bool RunDeviceProperties(CMainDlgHarness& h)
{
    // Learn Mode comes first, as the properties command is part of editing a device.
    h.dlg->SetLearnMode(true);
    QAction* command = FindCommand(h.dlg->GetWindow(), ID_DEVICE_PROPERTIES);
    if (!command)
        return false;
    // This returns only when the sheet has ended, so callers can check the device right after it.
    command->trigger();
    return true;
}

// The cast is unchecked, so this is only for a dialog that ShowTab has already accepted as the
// sheet.
int PressOk(QDialog& dialog)
{
    auto* sheet = static_cast<CTabbedPropSheet*>(&dialog);
    sheet->OnCommand(IDOK, 0);
    return sheet->result();
}

} // namespace

// From the desktop: the device tab menu's "Device Properties..." runs the Basic tab over the program's own
// dongles; the band group follows the ticks, and OK writes the name, dongles and the carrier rule's value.
TEST(DevicePropTabs, TheBasicTabEditsTheCurrentDevice)
{
    CScopedDongleSlots dongles;
    // The value 200 makes the kHz field read 40 once this dongle is ticked, which tells its
    // carrier apart from the 39 shown without a dongle.
    dongles.Set(0, DTYPE_TIRA2, 0).TXLoBand = 200;
    dongles.Set(1, DTYPE_CM11A, 0);
    dongles.Set(2, DTYPE_WINMCE, 0);
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    // The device starts out as custom with no carrier value, so the sheet has to fall back to Low
    // when no ticked dongle offers a custom carrier.
    tv->m_nBand = kBandFieldCustomNoValue;
    // One byte per dongle slot, zero for not ticked.
    tv->m_aDongles = QByteArray::fromHex("00000000");
    RegisterDeviceProperties();

    struct Step {
        int row;
        bool tick;
        const char* enabled;
        const char* frame;
    };
    // Collects the kHz field at three moments: with no dongle, with the first one ticked, and
    // after it is unticked again. It is compared after the sheet has closed.
    QStringList seen;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* page = ShowTab<CTabPropDeviceBasic>(dialog, 0);
        if (!page)
            return IDCANCEL;
        auto* sheet = static_cast<CTabbedPropSheet*>(&dialog);
        auto* frame = Control<QGroupBox>(*page, CTabPropDeviceBasic::IDC_BAND_FRAME);
        auto* kHz = Control<QLineEdit>(*page, CTabPropDeviceBasic::IDC_CUSTOM_KHZ);
        // No dongle offers a custom carrier: Low, at the no-dongle carrier.
        EXPECT_TRUE(Control<QRadioButton>(*page, CTabPropDeviceBasic::IDC_BAND_LOW)->isChecked());
        seen << kHz->text();
        // Each step starts from the state the one before left. An X10 dongle and an IR dongle
        // exclude each other, so ticking row 1 leaves "0100" and ticking row 0 leaves "1010", with
        // row 2 still free. Row 3 has no dongle in this test and stays disabled throughout.
        const Step steps[] = {
            {1, true, "0100", "X10 Band"},         // X10 ticked: the IR dongles go
            {1, false, "1110", "Default IR Band"}, // and come back
            {0, true, "1010", "Default IR Band"},
        };
        for (const Step& s : steps) {
            Tick(*page, s.row, s.tick);
            EXPECT_EQ(Enabled(*page), s.enabled) << "row " << s.row;
            EXPECT_EQ(frame->title(), s.frame) << "row " << s.row;
        }
        // The Tira offers no custom carrier: back to Low, showing its low-band carrier.
        EXPECT_TRUE(Control<QRadioButton>(*page, CTabPropDeviceBasic::IDC_BAND_LOW)->isChecked());
        seen << kHz->text();
        Tick(*page, 0, false);
        seen << kHz->text();
        // Row 2 is ticked because it offers a custom carrier; the radio button can be used only
        // with such a dongle.
        Tick(*page, 2, true);
        QTest::mouseClick(Control<QRadioButton>(*page, CTabPropDeviceBasic::IDC_BAND_CUSTOM), Qt::LeftButton);
        // Deliberately below the limit of 15, to see the value raised when OK saves it.
        kHz->setText("10");
        auto* name = Control<QLineEdit>(*page, CTabPropDeviceBasic::IDC_NAME);
        name->setText("Projector");
        sheet->OnCommand(IDOK, 0);
        return sheet->result();
    };
    h.dlg->SetLearnMode(true);
    QAction* command = FindCommand(h.dlg->GetWindow(), ID_DEVICE_PROPERTIES);
    // Looked up here and not through RunDeviceProperties, so that the test can also check that the
    // command is enabled; triggering a disabled action does nothing.
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();

    EXPECT_EQ(seen, QStringList({"39", "40", "39"}));
    EXPECT_EQ(tv->GetName(), "Projector");
    EXPECT_EQ(h.TabTexts(), QStringList({"Projector"}));
    // The third byte is slot 2, the only dongle still ticked at OK.
    EXPECT_EQ(tv->m_aDongles, QByteArray::fromHex("00000100"));
    EXPECT_EQ(tv->m_nBand, 15) << "a custom carrier below 15 kHz is saved as 15";
    RegisterDevicePropertiesDialog(nullptr);
}

// The Color tab applies each change to the device at once; a panel colour takes the unset button-group default
// along; Cancel puts back all six colours.
TEST(DevicePropTabs, TheColorTabAppliesLiveAndCancelRestores)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    // A COLORREF keeps blue in the high byte and red in the low one, so 0xFF0000 is blue.
    const COLORREF blue = 0xFF0000;
    tv->SetColor(CLRSEL_BUTTON_DEFAULT | CLRSEL_TEXT, &blue);
    // Lists panel, button default and group default, each as fill and then text, in hex without
    // leading zeros. A "-" stands for a colour that is not set.
    const auto colors = [tv] {
        QStringList all;
        for (const DWORD kind : {0u, CLRSEL_BUTTON_DEFAULT, CLRSEL_GROUP_DEFAULT}) {
            for (const DWORD which : {CLRSEL_FILL, CLRSEL_TEXT}) {
                COLORREF c = 0;
                all << (tv->GetColor(kind | which, &c) == 1 ? QString::number(c, 16) : QStringLiteral("-"));
            }
        }
        return all.join(' ');
    };
    const QString before = colors();
    RegisterDeviceProperties();

    QString during;
    bool swatchShown = false;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        // The same callback answers both dialogs, because the Set button opens the colour chooser
        // while the sheet is still running. The chooser has to be recognised first, or ShowTab
        // would report it as a wrong sheet.
        if (auto* chooser = dynamic_cast<QColorDialog*>(&dialog)) {
            // Red 0x11, green 0x22 and blue 0x33 become the COLORREF 0x332211, printed as
            // "332211".
            chooser->setCurrentColor(QColor(0x11, 0x22, 0x33));
            chooser->accept();
            return IDOK;
        }
        auto* page = ShowTab<CTabPropDeviceColor>(dialog, 1);
        if (!page)
            return IDCANCEL;
        auto* sheet = static_cast<CTabbedPropSheet*>(&dialog);
        QTest::mouseClick(Control<QPushButton>(*page, CTabPropDeviceColor::kSetIds[0]), Qt::LeftButton);
        // The entries have the same order as the colour list above, so index 0 is the panel fill
        // and index 3 the button text, the one that was set to blue.
        QTest::mouseClick(Control<QPushButton>(*page, CTabPropDeviceColor::kClearIds[3]), Qt::LeftButton);
        swatchShown = Control<CColorSelectBox>(*page, CTabPropDeviceColor::kSwatchIds[0])->isVisible();
        // Read before Cancel, while the sheet is open; this is what proves that changes apply at
        // once.
        during = colors();
        sheet->OnCommand(IDCANCEL, 0);
        return sheet->result();
    };
    ASSERT_TRUE(RunDeviceProperties(h));

    EXPECT_EQ(before, "- - - ff0000 - -");
    EXPECT_EQ(during, "332211 - - - 332211 -") << "panel fill set, carried to the group default; button text cleared";
    EXPECT_TRUE(swatchShown);
    EXPECT_EQ(colors(), before) << "Cancel restores the six colours";
    RegisterDevicePropertiesDialog(nullptr);
}

// The Advanced tab's zones follow the dongles ticked on the Basic tab; a ticked gateway slot whose open failed
// has no driver to ask and lists no zones.
TEST(DevicePropTabs, TheAdvancedTabListsTheZonesOfTheTickedDongles)
{
    CScopedDongleSlots dongles;
    // The slot keeps its type although its port did not open, and its driver is null. The Advanced
    // tab therefore has to build its zone list without asking a driver for this slot.
    dongles.Set(0, DTYPE_ITACH, 0).dwStatus = IOSTATUS_PORT_OPEN_FAILED;
    theApp.m_aDongleSlots[0].pDriver = nullptr;
    dongles.Set(1, DTYPE_UIRT, 0);
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    tv->m_aDongles = QByteArray::fromHex("01010000");
    // Beyond the highest zone that either list offers, so it cannot survive the OK.
    tv->SetZone(5);
    RegisterDeviceProperties();

    QList<QStringList> lists;
    QList<bool> zoneEnabled;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* basic = ShowTab<CTabPropDeviceBasic>(dialog, 0);
        if (!basic)
            return IDCANCEL;
        auto* sheet = static_cast<CTabbedPropSheet*>(&dialog);
        auto* tabs = sheet->findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB));
        // The first round keeps the second dongle ticked, the second round removes it. Each one
        // goes back to the Basic tab for the tick and then to the Advanced tab, so the list is
        // read after the page has been entered anew.
        for (const bool uirt : {true, false}) {
            tabs->setCurrentIndex(0);
            Tick(*basic, 1, uirt);
            tabs->setCurrentIndex(2);
            auto* zone = Control<QComboBox>(*sheet->GetCurrentPage(), CTabPropDeviceAdv::IDC_ZONE);
            QStringList items;
            for (int i = 0; i < zone->count(); ++i)
                items << zone->itemText(i);
            lists << items;
            zoneEnabled << zone->isEnabled();
        }
        sheet->OnCommand(IDOK, 0);
        return sheet->result();
    };
    ASSERT_TRUE(RunDeviceProperties(h));

    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0], QStringList({"ALL", "1", "2", "3"}));
    EXPECT_EQ(lists[1], QStringList({"ALL"})) << "the failed gateway slot has no zones";
    EXPECT_EQ(zoneEnabled, QList<bool>({true, false}));
    // At OK the list holds "ALL" alone, and "ALL" is stored as zone 0.
    EXPECT_EQ(tv->GetZone(), 0) << "a zone beyond the list becomes ALL";
    EXPECT_EQ(tv->m_aDongles, QByteArray::fromHex("01000000"));
    RegisterDevicePropertiesDialog(nullptr);
}

// The Advanced tab's Set buttons: the power button chosen from the device's state buttons (a delay of 3 seconds
// when there was none), and the activators edited with the main window usable; OK stores both.
TEST(DevicePropTabs, TheAdvancedTabSetsThePowerButtonAndTheActivators)
{
    CScopedDongleSlots dongles;
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    // The group has the states "Off" and "On"; item 1 is the "On" button used as power button and
    // as activator.
    CButtonGroup* power = AddGroup(*tv, new CStateGroup, "Power", RECT{10, 10, 110, 110}, {"Off", "On"});
    auto* on = dynamic_cast<CUserButton*>(AsClickable(power->GetItemAt(1)));
    ASSERT_TRUE(on);
    // No delay yet, so choosing a power button should bring up the proposed 3 seconds.
    tv->m_tsPowerOnWait = 0;
    RegisterDeviceProperties();
    bool bMainUsable = false;
    // Stands in for the activator editor: it checks what it is asked to edit, adds one button and
    // reports OK. Whether the main window is enabled has to be noted in here, because that holds
    // only while the editor runs.
    RegisterButtonListEditor([&](ButtonListEdit kind, CObject* owner, CUserButtonArray* list) {
        EXPECT_EQ(kind, ButtonListEdit::Activators);
        EXPECT_EQ(owner, tv);
        bMainUsable = h.dlg->GetWindow()->isEnabled();
        list->Add(on, 0);
        return IDOK;
    });

    QStringList shown;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        // The Set button for the power button opens this chooser from within the sheet, so the
        // callback is entered a second time. Setting m_pChosen and returning IDOK is the user's
        // choice.
        if (auto* chooser = dynamic_cast<CStateButtonViewerDialog*>(&dialog)) {
            chooser->m_pChosen = on;
            return IDOK;
        }
        auto* advanced = ShowTab<CTabPropDeviceAdv>(dialog, 2);
        if (!advanced)
            return IDCANCEL;
        QTest::mouseClick(Control<QPushButton>(*advanced, CTabPropDeviceAdv::IDC_SET_POWER_BUTTON), Qt::LeftButton);
        // The labels are read before OK, so they show that the page itself is updated; the checks
        // after the sheet then show what was stored.
        shown << Control<QLabel>(*advanced, CTabPropDeviceAdv::IDC_POWER_BUTTON)->text()
              << Control<QLineEdit>(*advanced, CTabPropDeviceAdv::IDC_POWER_DELAY)->text();
        QTest::mouseClick(Control<QPushButton>(*advanced, CTabPropDeviceAdv::IDC_SET_ACTIVATORS), Qt::LeftButton);
        shown << Control<QLabel>(*advanced, CTabPropDeviceAdv::IDC_ACTIVATORS)->text();
        EXPECT_TRUE(advanced->window()->isEnabled());
        EXPECT_FALSE(h.dlg->GetWindow()->isEnabled()) << "the main window is disabled again while the sheet runs";
        return PressOk(dialog);
    };
    ASSERT_TRUE(RunDeviceProperties(h));

    EXPECT_EQ(shown, QStringList({on->GetName(1), "3", "DEFINED"}));
    EXPECT_TRUE(bMainUsable) << "panel buttons can be clicked into the activator editor";
    EXPECT_EQ(tv->m_pPowerOnButton, on);
    EXPECT_EQ(tv->m_tsPowerOnWait, 3);
    EXPECT_EQ(tv->m_aActivators.GetSize(), 1);
    // The registered callback refers to locals of this test, so it must not stay behind once they
    // are gone.
    RegisterButtonListEditor(nullptr);
}

// The activator editor works on the sheet's copy: OK puts the edited list into the device, Cancel leaves the
// device's list as it was.
TEST(DevicePropTabs, TheActivatorListIsTheDevicesOnlyAfterOk)
{
    // The editor says OK in both rounds and only the sheet ends differently, so any difference in
    // the device comes from the sheet.
    for (const int end : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(end == IDOK ? "OK" : "Cancel");
        CMainDlgHarness h;
        ASSERT_TRUE(h.Start());
        CIRDevice* tv = h.dlg->GetCurrentDevice();
        ASSERT_TRUE(tv);
        CUserButton* first = AddButton(*tv, "First");
        CUserButton* added = AddButton(*tv, "Added");
        tv->m_aActivators.Add(first, 0);
        RegisterDeviceProperties();
        RegisterButtonListEditor([&](ButtonListEdit, CObject*, CUserButtonArray* list) {
            // The old button is replaced by another one. The list has one entry either way, so the
            // test must compare which button it holds and not just the size.
            list->RemoveAll();
            list->Add(added, 0);
            return IDOK;
        });
        h.prompts.answerDialog = [&](QDialog& dialog) {
            auto* advanced = ShowTab<CTabPropDeviceAdv>(dialog, 2);
            if (!advanced)
                return IDCANCEL;
            QTest::mouseClick(Control<QPushButton>(*advanced, CTabPropDeviceAdv::IDC_SET_ACTIVATORS), Qt::LeftButton);
            auto* sheet = static_cast<CTabbedPropSheet*>(&dialog);
            sheet->OnCommand(UINT(end), 0);
            return sheet->result();
        };
        ASSERT_TRUE(RunDeviceProperties(h));
        ASSERT_EQ(tv->m_aActivators.GetSize(), 1);
        EXPECT_EQ(tv->m_aActivators.GetAt(0), end == IDOK ? added : first);
        // The callbacks point to this round's buttons, which go away with the harness, so they are
        // removed before the next round.
        RegisterButtonListEditor(nullptr);
        RegisterDevicePropertiesDialog(nullptr);
    }
}

// The colour chooser offers the configuration's sixteen custom colours and keeps what the user made of them,
// also when the chooser is cancelled. The help key on a swatch opens the swatch's topic.
TEST(DevicePropTabs, TheSwatchOffersTheProgramsCustomColors)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    COLORREF* custom = h.dlg->GetCustomColors();
    ASSERT_NE(custom, nullptr);
    // Read as a COLORREF this is red 0x56, green 0x34 and blue 0x12.
    custom[0] = 0x123456;
    // Qt keeps the custom colours for the whole process. A different colour is put in first, so
    // that finding the configuration's one later proves it was loaded for this chooser.
    QColorDialog::setCustomColor(0, Qt::white); // what an earlier chooser may have left
    QWidget owner;
    CColorSelectBox swatch(&owner);
    QColor offered;
    // Runs where the chooser would. It notes the colour offered at that moment, changes the last
    // of the sixteen as a user might, and then cancels.
    h.prompts.answerDialog = [&](QDialog&) {
        offered = QColorDialog::customColor(0);
        QColorDialog::setCustomColor(15, QColor(0x0A, 0x0B, 0x0C));
        return IDCANCEL;
    };
    EXPECT_FALSE(swatch.SelectColor());
    EXPECT_EQ(offered, QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(custom[15], COLORREF(0x0C0B0A));

    owner.show();
    // A widget gets the keyboard focus only in the active window, so the owner is shown and
    // activated before setFocus.
    QApplication::setActiveWindow(&owner);
    swatch.setFocus();
    QTest::keyClick(&swatch, Qt::Key_F1);
    EXPECT_EQ(h.prompts.helpContexts, QList<DWORD>{0x20000 + 762});
}

// Every control of the three tabs carries its tip; the band radios speak of power line and RF while an X10
// interface with band choices is ticked, and of carriers again once it is not.
TEST(DevicePropTabs, TheControlsCarryTheirTips)
{
    CScopedDongleSlots dongles;
    // Slot 0 is an IR interface and slot 1 an X10 interface with band choices, the two cases
    // between which the band tips change.
    dongles.Set(0, DTYPE_TIRA2, 0);
    dongles.Set(1, DTYPE_CM15A, 0);
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    tv->m_aDongles = QByteArray::fromHex("01000000");
    RegisterDeviceProperties();

    struct Tip {
        int tab;
        UINT id;
        QString tip;
    };
    const QString activators = "Select state buttons that activate this Device";
    const QString power = "Choose the state button that switches this device on";
    std::vector<Tip> tips = {
        {0, CTabPropDeviceBasic::IDC_DELAY_FACTOR, "Set Inter-Button Delay for Buttons on this Device Panel"},
        {0, CTabPropDeviceBasic::IDC_NAME, "Set or modify the tab label"},
        {0, CTabPropDeviceBasic::IDC_DONGLES, "Select dongles to use with this device (F1 for more info)."},
        {0, CTabPropDeviceBasic::IDC_TYPE, "Select the type of device being controlled (optional)"},
        {2, CTabPropDeviceAdv::IDC_REPEAT, "Default repeat count for output signal"},
        {2, CTabPropDeviceAdv::IDC_ZONE, "Destination zone for output signal"},
        {2, CTabPropDeviceAdv::IDC_UNIT_CODE, "Remote unit code to monitor for triggers (Firefly only)"},
        {2, CTabPropDeviceAdv::IDC_ACTIVATORS, activators},
        {2, CTabPropDeviceAdv::IDC_SET_ACTIVATORS, activators},
        {2, CTabPropDeviceAdv::IDC_HIDE_NOT_LEARN, "Check to hide this device's tab outside Learn Mode"},
        {2, CTabPropDeviceAdv::IDC_POWER_BUTTON, power},
        {2, CTabPropDeviceAdv::IDC_SET_POWER_BUTTON, power},
        {2, CTabPropDeviceAdv::IDC_POWER_DELAY, "Seconds to wait after the power button before sending to this device"},
        {2, CTabPropDeviceAdv::IDC_SEND_METHOD, "How a signal of several segments is sent"},
    };
    // Adds three tips per colour entry. Entries alternate between fill and text, so an even number
    // is a background colour and an odd one a label colour.
    for (int entry = 0; entry < CTabPropDeviceColor::kEntries; ++entry) {
        tips.push_back({1, CTabPropDeviceColor::kSetIds[entry], "Click to make color selection"});
        tips.push_back({1, CTabPropDeviceColor::kClearIds[entry], "Click to remove color selection"});
        tips.push_back({1, CTabPropDeviceColor::kSwatchIds[entry],
                        entry % 2 ? "Label text color setting" : "Background fill color setting"});
    }
    // In the order Low, High, Custom, which is also the order in which the tips are read from the
    // radio buttons.
    const QStringList irBand = {"Select if the device being controlled operates in the 40kHz range (default).",
                                "Select if the device being controlled operates in the 50kHz range.",
                                "Select to enter band in kHz"};
    const QStringList x10Band = {"Set to send commands only via power line", "Set to send commands only via RF",
                                 "Set to send commands via both power line and RF"};
    const struct {
        const char* name;
        const char* dongles; // ticks of slots 0 and 1
        const QStringList& band;
    } bands[] = {
        {"an IR interface", "10", irBand},
        {"the X10 interface", "01", x10Band},
        {"no interface", "00", irBand},
    };

    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* basic = ShowTab<CTabPropDeviceBasic>(dialog, 0);
        if (!basic)
            return IDCANCEL;
        auto* sheet = static_cast<CTabbedPropSheet*>(&dialog);
        for (const auto& b : bands) {
            // The slots are set in order, so going from "10" to "01" unticks the IR dongle before
            // it ticks the X10 one, and the two are at no time ticked together.
            for (int slot = 0; slot < 2; ++slot)
                Tick(*basic, slot, b.dongles[slot] == '1');
            QStringList shown;
            for (const UINT id : {CTabPropDeviceBasic::IDC_BAND_LOW, CTabPropDeviceBasic::IDC_BAND_HIGH,
                                  CTabPropDeviceBasic::IDC_BAND_CUSTOM})
                shown << Control<QRadioButton>(*basic, id)->toolTip();
            // Joined into one string, so a failure shows all three tips at once.
            EXPECT_EQ(shown.join(" | "), b.band.join(" | ")) << b.name;
        }
        auto* tabs = sheet->findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB));
        for (const Tip& t : tips) {
            // Must come before GetCurrentPage, which returns the page of the selected tab.
            tabs->setCurrentIndex(t.tab);
            QWidget* control = Control<QWidget>(*sheet->GetCurrentPage(), t.id);
            // A missing control turns into a readable mismatch here instead of a null dereference.
            EXPECT_EQ(control ? control->toolTip() : QStringLiteral("(no control)"), t.tip)
                << "tab " << t.tab << " control " << t.id;
        }
        sheet->OnCommand(IDCANCEL, 0);
        return sheet->result();
    };
    ASSERT_TRUE(RunDeviceProperties(h));
    RegisterDevicePropertiesDialog(nullptr);
}

// With the desktop's own prompts the sheet leaves the panel usable while its activator editor waits: a click on
// a panel button, delivered as the window system delivers it, reaches the editor; "Delete Device" waits meanwhile.
TEST(DevicePropTabs, TheActivatorEditorTakesPanelClicksWhileTheSheetRuns)
{
    CScopedDongleSlots dongles;
    CMainDlgHarness h;
    h.realStore = true; // clicks reach the click sink through the configuration
    ASSERT_TRUE(h.Start());
    h.dlg->GetWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dlg->GetWindow()));
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    // The new device becomes the current one. It supplies the button to click, while the first
    // device is the one being edited.
    h.dlg->OnCommand(ID_DEVICE_INSERT_EMPTY, 0);
    CIRDevice* amp = h.dlg->GetCurrentDevice();
    ASSERT_NE(amp, tv);
    // A device's activators are buttons of other devices.
    CButtonGroup* power = AddGroup(*amp, new CStateGroup, "Power", RECT{10, 10, 110, 110}, {"Off", "On"});
    auto* on = dynamic_cast<CUserButton*>(AsClickable(power->GetItemAt(1)));
    ASSERT_TRUE(on);
    // Inserting the second device moved the selection, and the properties command works on the
    // current device, so the first one is selected again.
    h.dlg->SelectTabOf(tv);
    RegisterDeviceProperties();
    RegisterButtonListEditors();
    // Turns the test's answers off, so the sheet and the editor run as real dialogs with their own
    // event loops and window blocking, which is what this test is about.
    SetPrompts(nullptr);

    // Start values that no correct run produces, so a step that is never reached fails its check
    // at the end.
    int devicesAfterDelete = -1;
    bool bAboveMain = false;
    int rows = -1;
    // Finds a window by its class name among the visible ones, and returns null until it has
    // appeared.
    const auto topLevel = [](const char* className) -> QWidget* {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->inherits(className))
                return window;
        }
        return nullptr;
    };
    // RunDeviceProperties does not return while the sheet is open, so the timer does the work from
    // inside the dialogs' event loops. Each tick looks for the window its step needs and leaves
    // the step for the next tick if it is not there yet.
    QTimer driver;
    int step = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (step == 0) {
            auto* sheet = static_cast<CTabbedPropSheet*>(topLevel("CTabbedPropSheet"));
            if (!sheet)
                return;
            // The step moves on before the work starts, so a tick that arrives during the work
            // does not repeat it.
            ++step;
            bAboveMain = sheet->windowHandle()->transientParent() == h.dlg->GetWindow()->windowHandle();
            sheet->findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB))->setCurrentIndex(2);
            // Queued: the editor's own loop must not run inside this timer's call.
            QMetaObject::invokeMethod(
                Control<QPushButton>(*sheet->GetCurrentPage(), CTabPropDeviceAdv::IDC_SET_ACTIVATORS), "click",
                Qt::QueuedConnection);
        } else if (step == 1) {
            QWidget* editor = topLevel("CButtonEditorDialog");
            if (!editor)
                return;
            ++step;
            // Tried while the editor is open; the count read right after it shows that the command
            // was held back.
            h.dlg->OnCommand(ID_DEVICE_DELETE, 0);
            devicesAfterDelete = h.dlg->GetDeviceCount();
            // Brings the second device's panel to the front, because its button has to be on
            // screen to be clicked.
            h.dlg->SelectTabOf(amp);
            QWidget* view = ItemWindowOf(on);
            ASSERT_TRUE(view);
            QWidget* main = view->window();
            // A click sent to the native window passes through Qt's window system handling,
            // including the blocking by modal dialogs. One sent straight to the widget would skip
            // that and prove nothing. The position is therefore converted to the coordinates of
            // the top-level window.
            QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, view->mapTo(main, view->rect().center()));
            // Read before OK, since the editor closes with the next statement.
            rows = static_cast<CButtonEditorDialog*>(editor)->List()->RowCount();
            editor->findChild<QPushButton*>(QString::number(IDOK))->click();
        } else if (auto* sheet = static_cast<CTabbedPropSheet*>(topLevel("CTabbedPropSheet"))) {
            // Stopped before OK, so that no further tick acts on a sheet that is closing.
            driver.stop();
            sheet->OnCommand(IDOK, 0);
        }
    });
    // The timer has to be running before the command, as the next line blocks until the sheet has
    // closed.
    driver.start(20);
    ASSERT_TRUE(RunDeviceProperties(h));
    driver.stop();
    // Puts the harness's answers back in place after the part that needed real dialogs.
    SetPrompts(&h.prompts);

    EXPECT_TRUE(bAboveMain) << "the sheet stays above the main window it holds back";
    EXPECT_EQ(rows, 1) << "the panel click reached the editor";
    EXPECT_EQ(devicesAfterDelete, 2) << "the edited device stays";
    EXPECT_EQ(tv->m_aActivators.GetSize(), 1);
    RegisterButtonListEditor(nullptr);
}
