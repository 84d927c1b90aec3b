/*
 * Drives the dongle setup dialogs through their own widgets, as a user would, and checks what they
 * ask of the application. Most tests give the dialog a FakeDongleHost and then compare its slots
 * and its journal, in which the order of opening, saving and listening matters. Where one dialog
 * opens another, the harness's answerDialog hook plays the inner one. The last test does without
 * the fake: it starts from the menu command, works on the program's own slots and reads the
 * settings file back.
 */
#include "MainDlgHarness.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "editors/DongleSetupDialogs.h"
#include "panels/IRDevice.h"
#include "platform/RegistryStore.h"
#include "platform/WindowMessages.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <array>
#include <set>

namespace
{

// The application's side of the setup over dongleSlots of its own: it writes what the setup asks of it into a
// journal (an open with what the slot then holds), and an open of a slot listed in failing fails.
class FakeDongleHost : public IDongleSetupHost
{
public:
    // at() throws for a slot out of range, a negative one included, since it becomes a huge
    // size_t.
    DONGLE_SLOT& Slot(int nSlot) override { return dongleSlots.at(size_t(nSlot)); }
    void OpenSlot(int nSlot) override
    {
        DONGLE_SLOT& slot = Slot(nSlot);
        // Records the slot at the moment of the call, which shows that the dialog stored the new
        // values before opening: "open 1 3 COM4 0" is slot 1, type 3, port COM4, mode 0.
        journal.append(QStringLiteral("open %1 %2 %3 %4").arg(nSlot).arg(slot.Type).arg(slot.Port).arg(slot.RXMode));
        // A successful open also clears an earlier failure, so the slot no longer counts as
        // failed.
        slot.dwStatus = failing.contains(nSlot) ? IOSTATUS_PORT_OPEN_FAILED : 0;
    }
    void SaveSettings() override { journal.append(QStringLiteral("save")); }
    void UpdateListenState() override { journal.append(QStringLiteral("listen")); }
    void ShowStatus(const QString& text, int timeoutMs) override
    {
        journal.append(QStringLiteral("status %1 %2").arg(text).arg(timeoutMs));
    }

    std::array<DONGLE_SLOT, kDongleSlotCount> dongleSlots{};
    std::set<int> failing;
    QStringList journal;
};

// The controls carry their numeric id as object name. The result is null if no child has both that
// id and the type asked for.
template <typename T> T* Control(const QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// The user picks an entry of a combo by its text.
void Choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    // A failed assertion leaves only this helper; the calling test goes on with the old selection.
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand. It is also sent when the entry was already current.
    emit combo->activated(index);
}

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// Without a status the slot counts as working, the same 0 that the fake sets after a successful
// open.
DONGLE_SLOT SlotOf(DWORD type, const QString& port, DWORD rxMode, DWORD status = 0)
{
    DONGLE_SLOT slot;
    slot.Type = type;
    slot.Port = port;
    slot.RXMode = rxMode;
    slot.dwStatus = status;
    return slot;
}

class DongleSetupTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    CMainDlgHarness h;
    FakeDongleHost host;
};

} // namespace

// OK stores what changed: a changed type or port reopens the slot, then the settings are saved; an unchanged
// failed slot is opened again; the listen state is applied every time.
TEST_F(DongleSetupTest, OkReopensSavesAndAppliesTheListenState)
{
    const struct {
        const char* name;
        DONGLE_SLOT before;
        bool failing;
        const char* type; // chosen, or null
        const char* port; // typed, or null
        // -1 and not 0, because 0 is itself a valid mode.
        int rxMode;       // chosen, or -1
        // The whole list is compared, so an extra call or a changed order fails too. A new type or
        // port is opened before the save, whereas a failed slot whose mode alone changed is saved
        // first and then tried again.
        QStringList journal;
        const char* storedPort;
    } cases[] = {
        {"a bare number is a COM port",
         SlotOf(DTYPE_NONE, "", 0),
         false,
         "X10 CM11A",
         "4",
         -1,
         {"open 1 3 COM4 0", "save", "listen"},
         "COM4"},
        {"an address is kept as typed",
         SlotOf(DTYPE_NONE, "", 0),
         false,
         "GC iTach",
         "192.168.1.70",
         -1,
         {"open 1 13 192.168.1.70 0", "save", "listen"},
         "192.168.1.70"},
        {"an address stays also where a COM port is asked for",
         SlotOf(DTYPE_SPECIAL, "COM1", 1),
         false,
         nullptr,
         "10.0.0.2",
         -1,
         {"open 1 1 10.0.0.2 1", "save", "listen"},
         "10.0.0.2"},
        {"a device path is kept",
         SlotOf(DTYPE_CM11A, "COM2", 1),
         false,
         nullptr,
         "/dev/ttyUSB0",
         -1,
         {"open 1 3 /dev/ttyUSB0 1", "save", "listen"},
         "/dev/ttyUSB0"},
        {"a type without COM port keeps a number",
         SlotOf(DTYPE_NONE, "", 0),
         false,
         "Firefly RF",
         "3",
         -1,
         {"open 1 7 3 1", "save", "listen"},
         "3"},
        {"only the mode of a working slot",
         SlotOf(DTYPE_SPECIAL, "COM1", 0),
         false,
         nullptr,
         nullptr,
         1,
         {"save", "listen"},
         "COM1"},
        {"only the mode of a failed slot",
         SlotOf(DTYPE_SPECIAL, "COM1", 0, IOSTATUS_PORT_OPEN_FAILED),
         true,
         nullptr,
         nullptr,
         1,
         {"save", "open 1 1 COM1 1", "listen"},
         "COM1"},
        {"nothing changed on a working slot",
         SlotOf(DTYPE_SPECIAL, "COM1", 1),
         false,
         nullptr,
         nullptr,
         -1,
         {"listen"},
         "COM1"},
        {"nothing changed on a failed slot",
         SlotOf(DTYPE_SPECIAL, "COM1", 1, IOSTATUS_PORT_OPEN_FAILED),
         true,
         nullptr,
         nullptr,
         -1,
         {"open 1 1 COM1 1", "listen"},
         "COM1"},
        {"the driver opens with the new mode",
         SlotOf(DTYPE_SPECIAL, "COM1", 0),
         false,
         "Actisys IR200L",
         nullptr,
         2,
         {"open 1 2 COM1 2", "save", "listen"},
         "COM1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.journal.clear();
        host.dongleSlots[1] = c.before;
        // A slot listed here fails again when it is retried, and OK must still close the dialog
        // with IDOK.
        host.failing = c.failing ? std::set<int>{1} : std::set<int>{};
        CAdvancedSetup setup(nullptr, host);
        // Set before the dialog is shown; the slot itself was filled even earlier, before the
        // dialog was made.
        setup.m_nSlot = 1;
        setup.show();
        // The type comes first because choosing one refills the list of modes. Mode 2 in the last
        // row is looked up among those of the Actisys IR200L, where it is "Listen - Hi Band".
        if (c.type)
            Choose(Control<QComboBox>(setup, CAdvancedSetup::IDC_TYPE), c.type);
        if (c.port) {
            QLineEdit* port = Control<QLineEdit>(setup, CAdvancedSetup::IDC_PORT);
            port->clear();
            QTest::keyClicks(port, c.port);
        }
        if (c.rxMode >= 0) {
            QComboBox* modes = Control<QComboBox>(setup, CAdvancedSetup::IDC_RX_MODE);
            Choose(modes, modes->itemText(c.rxMode));
        }
        QTest::mouseClick(Control<QPushButton>(setup, IDOK), Qt::LeftButton);
        EXPECT_EQ(setup.result(), IDOK);
        // The Firefly row expects mode 1 although none is picked: moving to that type from mode 0
        // selects "Listen ON".
        EXPECT_EQ(host.journal, c.journal);
        EXPECT_EQ(host.dongleSlots[1].Port, c.storedPort);
    }
}

// A type found by its port (a serial one, the network gateway) needs a port: OK without one says why and leaves
// the dialog open with the slot as it was; a USB interface, or none, finds itself.
TEST_F(DongleSetupTest, OkWithoutThePortTheTypeNeedsIsRefused)
{
    const struct {
        const char* type;
        const char* says; // empty: taken
    } cases[] = {
        {"X10 CM11A", "X10 CM11A sits on a serial port"},
        {"Tira2", "Tira2 sits on a serial port"},
        {"GC iTach", "GC iTach is reached over the network"},
        {"Firefly RF", ""},
        {"UIRT", ""},
        {"[None]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        host.journal.clear();
        // The harness collects message boxes across the cases, and each case counts its own.
        h.prompts.boxes.clear();
        // The slot starts with a valid port, so the refusal can only come from the cleared field,
        // and the values to be kept are known.
        host.dongleSlots[0] = SlotOf(DTYPE_SPECIAL, "COM1", 1);
        // m_nSlot is left at its default, so slot 0 is edited.
        CAdvancedSetup setup(nullptr, host);
        setup.show();
        Choose(Control<QComboBox>(setup, CAdvancedSetup::IDC_TYPE), c.type);
        Control<QLineEdit>(setup, CAdvancedSetup::IDC_PORT)->clear();
        QTest::mouseClick(Control<QPushButton>(setup, IDOK), Qt::LeftButton);
        if (!*c.says) {
            EXPECT_EQ(setup.result(), IDOK);
            EXPECT_TRUE(h.prompts.boxes.isEmpty());
            continue;
        }
        // Fatal, because the next lines read the first box.
        ASSERT_EQ(h.prompts.boxes.size(), 1);
        EXPECT_TRUE(h.prompts.boxes[0].text.startsWith("No port set.\nThe ")) << h.prompts.boxes[0].text.toStdString();
        EXPECT_TRUE(h.prompts.boxes[0].text.contains(c.says)) << h.prompts.boxes[0].text.toStdString();
        EXPECT_TRUE(setup.isVisible()) << "the dialog stays open";
        // The focus goes to the field that has to be filled in.
        EXPECT_EQ(setup.focusWidget(), Control<QLineEdit>(setup, CAdvancedSetup::IDC_PORT));
        // A refused OK must not have reached the host at all: no open, no save, no listen.
        EXPECT_TRUE(host.journal.isEmpty()) << host.journal.join(", ").toStdString();
        EXPECT_EQ(host.dongleSlots[0].Type, DWORD(DTYPE_SPECIAL));
        EXPECT_EQ(host.dongleSlots[0].Port, "COM1");
    }
}

// Tab goes down the rows as they stand: type, port, receive mode.
TEST_F(DongleSetupTest, TabFollowsTheRows)
{
    CAdvancedSetup setup(nullptr, host);
    setup.show();
    QWidget* type = Control<QComboBox>(setup, CAdvancedSetup::IDC_TYPE);
    // nextInFocusChain returns the very next widget whether or not it takes the focus, so no other
    // widget may stand between these rows.
    EXPECT_EQ(type->nextInFocusChain(), Control<QLineEdit>(setup, CAdvancedSetup::IDC_PORT));
    EXPECT_EQ(type->nextInFocusChain()->nextInFocusChain(), Control<QComboBox>(setup, CAdvancedSetup::IDC_RX_MODE));
}

TEST_F(DongleSetupTest, CancelChangesNothing)
{
    host.dongleSlots[2] = SlotOf(DTYPE_CM11A, "COM3", 1);
    CAdvancedSetup setup(nullptr, host);
    setup.m_nSlot = 2;
    setup.show();
    // Type and port are both altered first, so the empty journal and the old values below show
    // that nothing is written to the slot before OK.
    Choose(Control<QComboBox>(setup, CAdvancedSetup::IDC_TYPE), "Tira2");
    QTest::keyClicks(Control<QLineEdit>(setup, CAdvancedSetup::IDC_PORT), "9");
    QTest::mouseClick(Control<QPushButton>(setup, IDCANCEL), Qt::LeftButton);
    EXPECT_TRUE(host.journal.isEmpty());
    EXPECT_EQ(host.dongleSlots[2].Type, DWORD(DTYPE_CM11A));
    EXPECT_EQ(host.dongleSlots[2].Port, "COM3");
}

// The types in their list order with the slot's own selected; the receive modes are those of the chosen type.
TEST_F(DongleSetupTest, TheTypeListsItsReceiveModes)
{
    // Mode 3 is the last of the four that the CM15A offers, so it is a valid start that most
    // shorter lists cannot hold.
    host.dongleSlots[0] = SlotOf(DTYPE_CM15A, "", 3);
    CAdvancedSetup setup(nullptr, host);
    setup.show();
    QComboBox* types = Control<QComboBox>(setup, CAdvancedSetup::IDC_TYPE);
    QComboBox* modes = Control<QComboBox>(setup, CAdvancedSetup::IDC_RX_MODE);
    ASSERT_EQ(types->count(), kDongleTypeCount);
    // Each entry carries its index into g_aDongleTypes as item data. The table need not be in list
    // order, so each entry's nListOrder is compared with the row it landed in.
    for (int i = 0; i < types->count(); ++i)
        EXPECT_EQ(g_aDongleTypes[types->itemData(i).toInt()].nListOrder, i) << i;
    EXPECT_EQ(types->itemText(0), "[None]");
    EXPECT_EQ(types->itemText(1), "Actisys IR200L");
    EXPECT_EQ(types->currentText(), "X10 CM15A");
    EXPECT_EQ(Items(modes), (QStringList{"No Listen", "Listen PL", "Listen RF", "Listen PL+RF"}));
    EXPECT_EQ(modes->currentIndex(), 3);

    const struct {
        const char* type;
        QStringList modes;
        int selected;
    } steps[] = {
        {"X10 CM11A", {"No Listen", "Listen"}, 0}, // the mode 3 it had is beyond what it offers
        {"Firefly RF", {"Listen OFF", "Listen ON"}, 1},
        {"[None]", {"N/A"}, 0},
        {"Actisys IR200L", {"No Listen", "Listen - Low Band", "Listen - Hi Band"}, 0},
    };
    // The steps build on each other, each starting from the mode the last one left. Mode 3 falls
    // back to 0 on the CM11A, the Firefly turns 0 into 1, "[None]" has a single entry and so
    // returns to 0, and the IR200L keeps that 0.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.type);
        Choose(types, step.type);
        EXPECT_EQ(Items(modes), step.modes);
        EXPECT_EQ(modes->currentIndex(), step.selected);
    }
    // The mode is carried over by index, not by text: "Listen - Low Band" is entry 1, and so is
    // the "Listen" expected for the UIRT.
    Choose(modes, "Listen - Low Band");
    Choose(types, "UIRT");
    EXPECT_EQ(modes->currentText(), "Listen") << "a mode the new type also offers stays";
}

TEST_F(DongleSetupTest, AFireflySlotWithoutModeOpensListening)
{
    host.dongleSlots[3] = SlotOf(DTYPE_FIREFLY, "", 0);
    CAdvancedSetup setup(nullptr, host);
    setup.m_nSlot = 3;
    setup.show();
    EXPECT_EQ(Control<QComboBox>(setup, CAdvancedSetup::IDC_RX_MODE)->currentText(), "Listen ON");
    // OK without any input still saves, because the dialog itself moved the mode from 0 to 1.
    // There is no open, as type and port are unchanged and the slot had not failed.
    setup.accept();
    EXPECT_EQ(host.journal, (QStringList{"save", "listen"}));
    EXPECT_EQ(host.dongleSlots[3].RXMode, 1u);
}

// The list shows each slot's type, port and receive mode, or the error of a slot that failed to open.
TEST_F(DongleSetupTest, TheMainSetupListsTheSlots)
{
    // One slot for each kind of line: working, failed, empty, and working without a port. The
    // error takes the place of the receive mode only, and an empty port leaves a gap between the
    // slashes.
    host.dongleSlots = {SlotOf(DTYPE_CM11A, "COM4", 1), SlotOf(DTYPE_TIRA2, "COM2", 1, IOSTATUS_PORT_OPEN_FAILED),
                        SlotOf(DTYPE_NONE, "", 0), SlotOf(DTYPE_FIREFLY, "", 1)};
    CMainSetup setup(nullptr, host);
    setup.show();
    QListWidget* list = Control<QListWidget>(setup, CMainSetup::IDC_SLOTS);
    ASSERT_EQ(list->count(), kDongleSlotCount);
    EXPECT_EQ(list->item(0)->text(), "0 - X10 CM11A  /  COM4  /  Listen");
    EXPECT_EQ(list->item(1)->text(), "1 - Tira2  /  COM2  /  **ERROR**");
    EXPECT_EQ(list->item(2)->text(), "2 - [None]  /    /  N/A");
    EXPECT_EQ(list->item(3)->text(), "3 - Firefly RF  /    /  Listen ON");
    EXPECT_EQ(list->currentRow(), 0);
    // The status text is the only entry, so showing the list neither opens nor saves anything.
    EXPECT_EQ(host.journal, (QStringList{"status Dongle Setup 3000"}));
    EXPECT_EQ(setup.windowTitle(), "QVN4 Main Setup");
}

// "Configure Dongle" edits the selected slot; OK marks the setup changed and the list shows the new state.
TEST_F(DongleSetupTest, ConfigureEditsTheSelectedSlot)
{
    host.dongleSlots[2] = SlotOf(DTYPE_TIRA2, "COM2", 1, IOSTATUS_PORT_OPEN_FAILED);
    CMainSetup setup(nullptr, host);
    setup.show();
    QListWidget* list = Control<QListWidget>(setup, CMainSetup::IDC_SLOTS);
    // Cancel has to come first: both rounds use the same setup dialog, and m_bChanged must still
    // be false after it.
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        // Stays -1 if the button opens no dialog, so the check further down also proves that the
        // hook ran.
        int edited = -1;
        // Runs when the inner dialog would be executed, and its return value stands for the
        // dialog's result. It refers to variables of this round and is replaced in the next.
        h.prompts.answerDialog = [&](QDialog& dialog) {
            auto* advanced = dynamic_cast<CAdvancedSetup*>(&dialog);
            EXPECT_NE(advanced, nullptr);
            if (!advanced)
                return IDCANCEL;
            edited = advanced->m_nSlot;
            advanced->show();
            // The field is not cleared, so the key is added to "COM2". Cancel drops the edit,
            // which is why the second round ends with COM25 and not COM255.
            QTest::keyClicks(Control<QLineEdit>(*advanced, CAdvancedSetup::IDC_PORT), "5");
            if (answer == IDOK)
                advanced->accept();
            else
                advanced->reject();
            return advanced->result();
        };
        list->setCurrentRow(2);
        QTest::mouseClick(Control<QPushButton>(setup, CMainSetup::IDC_CONFIGURE), Qt::LeftButton);
        EXPECT_EQ(edited, 2);
        EXPECT_EQ(setup.m_bChanged, answer == IDOK);
        // Refreshing the list after the edit must not move the selection.
        EXPECT_EQ(list->currentRow(), 2);
    }
    // The new port made OK open the slot again. That open succeeds in the fake, so "**ERROR**"
    // gives way to the receive mode.
    EXPECT_EQ(list->item(2)->text(), "2 - Tira2  /  COM25  /  Listen");
    QTest::mouseClick(Control<QPushButton>(setup, IDOK), Qt::LeftButton);
    EXPECT_EQ(setup.result(), IDOK);
}

// From the desktop: Setup > "Dongle Setup..." runs the setup over the program's own dongleSlots. The edited slot is
// reopened and listens through the main window, the settings file holds it, and devices let go of a slot that
// was emptied.
TEST(DongleSetupRun, TheMenuCommandSetsUpTheProgramsSlots)
{
    // Declared before the harness, so slot 2 is in place when the program starts and the slots
    // outlive the window.
    CScopedDongleSlots dongles;
    dongles.Set(2, DTYPE_SPECIAL, 1).Port = "COM1";
    CMainDlgHarness h;
    // Has to be set before the start; the settings file is read back at the end.
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    // One byte for each slot, so the third one ticks slot 2, the slot that will be emptied.
    tv->m_aDongles = QByteArray::fromHex("00000100");
    // Makes the setup available to the menu command; the registration is taken back at the end of
    // the test.
    RegisterDongleSetup();
    // Taken after the start, so that drivers made until now are not counted as work of the setup.
    const int madeBefore = dongles.made;

    struct Edit {
        int row;
        const char* type;
        const char* port;
        const char* mode;
    };
    const QList<Edit> edits = {{1, "X10 CM11A", "4", "Listen"}, {2, "[None]", "", "N/A"}};
    // One hook answers both dialogs, and it is entered again from within itself: the menu command
    // brings the main setup, and each click on its configure button brings a CAdvancedSetup before
    // the click returns.
    h.prompts.answerDialog = [&](QDialog& dialog) {
        if (auto* advanced = dynamic_cast<CAdvancedSetup*>(&dialog)) {
            const Edit& edit = edits[advanced->m_nSlot == 1 ? 0 : 1];
            advanced->show();
            Choose(Control<QComboBox>(*advanced, CAdvancedSetup::IDC_TYPE), edit.type);
            // Slot 2 comes with "COM1" in the field. Its edit types nothing, so clearing is what
            // empties the port.
            Control<QLineEdit>(*advanced, CAdvancedSetup::IDC_PORT)->clear();
            QTest::keyClicks(Control<QLineEdit>(*advanced, CAdvancedSetup::IDC_PORT), edit.port);
            Choose(Control<QComboBox>(*advanced, CAdvancedSetup::IDC_RX_MODE), edit.mode);
            advanced->accept();
            return advanced->result();
        }
        auto* setup = dynamic_cast<CMainSetup*>(&dialog);
        EXPECT_NE(setup, nullptr);
        if (!setup)
            return IDCANCEL;
        setup->show();
        for (const Edit& edit : edits) {
            Control<QListWidget>(*setup, CMainSetup::IDC_SLOTS)->setCurrentRow(edit.row);
            QTest::mouseClick(Control<QPushButton>(*setup, CMainSetup::IDC_CONFIGURE), Qt::LeftButton);
        }
        setup->accept();
        return setup->result();
    };
    // Switched on before the command, so the reopened slot can be checked for passing what it
    // receives to the main window.
    h.dlg->SetLearnMode(true);
    QAction* command = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>("500"), ID_DONGLE_SETUP);
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->isEnabled());
    // The hook answers the dialogs, so the whole setup is finished when this returns.
    command->trigger();

    const DONGLE_SLOT& slot = theApp.m_aDongleSlots[1];
    EXPECT_EQ(slot.Type, DWORD(DTYPE_CM11A));
    EXPECT_EQ(slot.Port, "COM4");
    EXPECT_EQ(slot.RXMode, 1u);
    EXPECT_EQ(dongles.made, madeBefore + 1) << "slot 1 opened; the emptied slot needs no driver";
    ASSERT_TRUE(dongles.Driver(1));
    EXPECT_EQ(dongles.Driver(1)->ReceiveWindow(), h.dlg->MessageTarget()) << "the slot listens";
    EXPECT_FALSE(theApp.m_aDongleSlots[2].pDriver);
    EXPECT_EQ(tv->m_aDongles, QByteArray::fromHex("00000000")) << "the device lets go of the emptied slot";

    // Opens the settings file anew, so the values come from what was saved and not from the slots
    // in memory.
    const CRegistryKey settings(CRegistryKey::DefaultFile());
    EXPECT_EQ(settings.CreateSubKey("Dongles\\1").QueryString("Port"), "COM4");
    EXPECT_EQ(settings.CreateSubKey("Dongles\\1").QueryDword("Type"), DWORD(DTYPE_CM11A));
    // An emptied slot is stored with type DTYPE_NONE, so its former type does not remain in the
    // file.
    EXPECT_EQ(settings.CreateSubKey("Dongles\\2").QueryDword("Type"), DWORD(DTYPE_NONE));
    // The registration is global, so it is removed before other tests run.
    RegisterDongleSetupDialog(nullptr);
}
