/*
 * Works the X10 setup dialog through its buttons, lists, keyboard and mouse, and compares the rows
 * with the bytes finally saved in the signal. Rows come from the target signal, the lists, the
 * clipboard or a listening interface; the target is written on Save alone. The fixture runs a main
 * window whose learned signal serves as clipboard, and lends a fake listener to one of the
 * program's slots. Two cases set up scoped slots of their own, to check the hand-over of the
 * receiver and the opening of the dialog from a panel.
 */
#include "MainDlgHarness.h"
#include "app/Quilvane2App.h"
#include "drivers/DongleTypes.h"
#include "editors/DragList.h"
#include "editors/X10SetupDialog.h"
#include "fakes/FakeLearnDriver.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace
{

using Dialog = CX10SetupDialog;
constexpr int kListenSlot = 1;
constexpr BYTE kBand = 2;
constexpr int kOff = 2, kDim = 5, kPreset1 = 7, kPreset2 = 8, kSceneOn = 10, kSceneOff = 11, kExtDim = 15;

// Index 1 is the X10 part of a signal and index 0 the IR part. A signal without X10 data leaves
// the array empty.
QByteArray X10Of(const CIRSignal& signal)
{
    QByteArray bytes;
    signal.GetData(bytes, 1);
    return bytes;
}

// Returned as an owning pointer because the fake drivers take over the signals they are given to
// receive. fromHex skips the blanks in the text.
std::unique_ptr<CIRSignal> X10Code(const char* hex)
{
    auto signal = std::make_unique<CIRSignal>();
    signal->SetData(QByteArray::fromHex(hex), 1, 0, 1);
    return signal;
}

// Ignores every message; it serves as an address to recognise when the receiver is given back.
class SilentWindow : public CMessageTarget
{
public:
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

// The setup over a running main window (whose learned signal is the clipboard), editing the target, with a
// listening fake on slot 1.
class X10SetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here is fatal, and GoogleTest then skips the test body, so the cases can rely
        // on a running main window.
        ASSERT_TRUE(h.Start());
        h.prompts.answer = IDOK;
        theApp.m_aDongleSlots[kListenSlot].Type = DTYPE_CM11A;
        theApp.m_aDongleSlots[kListenSlot].pDriver = &listener;
        // Opened only after type and driver are in place, because the driver is handed that very
        // slot.
        listener.Open(&theApp.m_aDongleSlots[kListenSlot]);
        // Two entries, the address B 03 followed by ON for house B. Several tests expect exactly
        // these.
        target.SetData(QByteArray::fromHex("04e2 06e2"), 1, 0, 1);
        target.SetName("Porch");
    }
    void TearDown() override
    {
        theApp.m_aDongleSlots[kListenSlot] = DONGLE_SLOT(); // the fake is not the window's to close
    }
    // Fills in the members before show(), since the dialog's constructor takes nothing. A
    // listenSlot of -1 means there is no interface to listen with. Waiting for exposure makes sure
    // that later clicks and drags meet a window that has been laid out.
    void Open(int listenSlot = kListenSlot)
    {
        dialog.m_pSignal = &target;
        dialog.m_strRole = "Command";
        dialog.m_nBand = kBand;
        dialog.m_nListenSlot = listenSlot;
        dialog.m_rcAt = RECT{100, 100, 160, 124};
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QPushButton* Button(int id) const { return dialog.findChild<QPushButton*>(QString::number(id)); }
    QComboBox* List(int id) const { return dialog.findChild<QComboBox*>(QString::number(id)); }
    void Click(int id, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(Button(id), Qt::LeftButton, keys);
    }
    // The user picks a row of a drop-down list.
    void Choose(int id, int row)
    {
        QComboBox* list = List(id);
        // Setting the index alone does not emit activated(), which marks a choice by the user, so
        // it is sent by hand.
        list->setCurrentIndex(row);
        emit list->activated(row);
    }
    // The function is chosen before the value because it decides what the value list holds: ON has
    // one value and Dim 32, so a row picked earlier could be missing or mean something else.
    void SetFunction(int function, int value, int house = 0, int unit = 0)
    {
        Choose(Dialog::IDC_HOUSE, house);
        Choose(Dialog::IDC_UNIT, unit);
        Choose(Dialog::IDC_FUNCTION, function);
        Choose(Dialog::IDC_VALUE, value);
        Click(Dialog::IDC_SET_FUNCTION);
    }
    // Column 1 is the entry's text, and column 0 its kind, "Addr" or "Func".
    QStringList Rows(int column = 1) const
    {
        QStringList texts;
        for (int row = 0; row < dialog.EntryList()->RowCount(); ++row)
            texts.append(dialog.EntryList()->RowText(row, column));
        return texts;
    }
    // The lists as they stand: house, unit, function, value rows.
    QList<int> Lists() const
    {
        return {List(Dialog::IDC_HOUSE)->currentIndex(), List(Dialog::IDC_UNIT)->currentIndex(),
                List(Dialog::IDC_FUNCTION)->currentIndex(), List(Dialog::IDC_VALUE)->currentIndex()};
    }
    QLineEdit* Description() const { return dialog.findChild<QLineEdit*>(QString::number(Dialog::IDC_DESCRIPTION)); }
    // A reference to the main window's own signal, not a copy, so tests can both prepare it and
    // see what the dialog did to it.
    CIRSignal& Clipboard() const { return *h.dlg->GetLearnedSignal(); }

    // Order matters at the end of a test: the dialog is destroyed first, then the target and the
    // listener it points to, and the main window last.
    CMainDlgHarness h;
    FakeLearnDriver listener;
    CIRSignal target;
    Dialog dialog;
};

} // namespace

TEST_F(X10SetupTest, OpeningShowsTheSignalsRowsWithTheListsOnItsLastEntry)
{
    Open();
    EXPECT_EQ(dialog.windowTitle(), "Set X10 Command");
    EXPECT_TRUE(
        dialog.findChild<QLabel*>(QString::number(Dialog::IDC_INFO))->text().contains("train this Command signal"));
    EXPECT_EQ(Description()->text(), "Porch");
    EXPECT_EQ(Rows(0), (QStringList{"Addr", "Func"}));
    EXPECT_EQ(Rows(), (QStringList{"B - 03", "B- ON"}));
    // House 1 and function 0 come from the last entry, "B- ON". That entry carries no unit, so
    // unit row 2 still stands from the address before it.
    EXPECT_EQ(Lists(), (QList<int>{1, 2, 0, 0}));
    EXPECT_TRUE(Button(Dialog::IDC_LISTEN)->isEnabled());
    EXPECT_TRUE(Button(Dialog::IDC_CLEAR)->isEnabled());
    EXPECT_TRUE(Button(Dialog::IDC_COPY)->isEnabled());
    EXPECT_FALSE(Button(Dialog::IDC_DELETE)->isEnabled()) << "no row selected";
    EXPECT_FALSE(Button(Dialog::IDC_PASTE)->isEnabled()) << "the clipboard has no X10 part";
}

// With an empty signal there is nothing to clear or copy, and the lists stay on their first rows.
TEST_F(X10SetupTest, WithoutAListeningInterfaceListenIsOff)
{
    target.Clear(1);
    Open(-1);
    EXPECT_FALSE(Button(Dialog::IDC_LISTEN)->isEnabled());
    EXPECT_FALSE(Button(Dialog::IDC_CLEAR)->isEnabled());
    EXPECT_FALSE(Button(Dialog::IDC_COPY)->isEnabled());
    EXPECT_EQ(Lists(), (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(List(Dialog::IDC_VALUE)->count(), 1) << "the values of ON";
}

// The entries of the edge cases, built with the buttons and saved in their order with the description.
TEST_F(X10SetupTest, TheButtonsBuildTheEntriesThatSaveWrites)
{
    target.Clear(1);
    Open();
    Choose(Dialog::IDC_HOUSE, 1);
    Choose(Dialog::IDC_UNIT, 2);
    Click(Dialog::IDC_SET_ADDRESS);
    SetFunction(kDim, 10, 2);
    // House row 9 is given on purpose: a Pre-Set has no room for a house, so neither its text nor
    // its bytes may show it.
    SetFunction(kPreset1, 5, 9);
    SetFunction(kPreset2, 5);
    SetFunction(kSceneOn, 6, 0, 4);
    SetFunction(kSceneOff, 6, 0, 4);
    SetFunction(kExtDim, 63, 1, 0);
    SetFunction(kOff, 0, 1);
    EXPECT_EQ(Rows(),
              (QStringList{"B - 03", "C- Dim - 48%", " Dim Pre-Set 1 - 16%", " Dim Pre-Set 2 - 68%",
                           "A-05 Scene ON - Scn 07", "A-05 Scene OFF - Scn 07", "B-01 Ext Dim Set - 100%", "B- OFF"}));
    Description()->setText("Garden");
    Click(IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    // The eight rows run together in list order, 25 bytes in all: five entries of two bytes and
    // three of five.
    EXPECT_EQ(X10Of(target).toHex(' '), "04 e2 56 24 06 aa 06 ab 07 67 01 ae 36 07 67 01 be 36 07 e7 06 3f 31 06 e3");
    EXPECT_EQ(target.GetName(), "Garden");
}

// Each function with each of its values, copied and pasted back, puts the lists on that function and value.
TEST_F(X10SetupTest, EveryFunctionAndValueComesBackOnItsOwnRows)
{
    target.Clear(1);
    Open();
    for (int function = 0; function < X10Entries::kFunctionRows; ++function) {
        Choose(Dialog::IDC_FUNCTION, function);
        // Taken before the inner loop, which moves the function list to another row and so refills
        // the value list.
        const int values = List(Dialog::IDC_VALUE)->count();
        for (int value = 0; value < values; ++value) {
            const std::string at = std::to_string(function) + " value " + std::to_string(value);
            Click(Dialog::IDC_CLEAR);
            SetFunction(function, value, 3, 5);
            const QString text = Rows().value(0);
            Click(Dialog::IDC_COPY);
            Click(Dialog::IDC_CLEAR);
            // Moves the lists off the function under test, so the check after pasting cannot pass
            // merely because nothing changed. Function 0 has to use function 1 for this.
            SetFunction(function == 0 ? 1 : 0, 0, 0, 0); // the lists elsewhere
            Click(Dialog::IDC_CLEAR);
            // A plain paste empties the X10 part of the clipboard, which is why each round copies
            // its entry again.
            Click(Dialog::IDC_PASTE);
            ASSERT_EQ(Rows(), QStringList{text}) << at;
            // House and unit are left out because not all functions carry them: a Pre-Set has no
            // house, and a function that is not extended has no unit.
            EXPECT_EQ(Lists().mid(2), (QList<int>{function, value})) << at;
        }
    }
}

// Listening points the interface at the dialog and back at the main window: meanwhile its codes become rows
// and no trigger of the program fires.
TEST(X10SetupListen, ListenTakesTheInterfaceOverAndGivesItBack)
{
    // Declared before the harness so that the slots and the fake driver outlast the main window
    // that receives from them.
    CScopedDongleSlots dongles;
    dongles.Set(0, DTYPE_CM11A, 1);
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CIRDevice* device = h.dlg->GetCurrentDevice();
    device->m_aDongles = QByteArray::fromHex("01000000");
    FakeReceiveDriver* driver = dongles.Driver(0);
    ASSERT_TRUE(driver);
    CUserButton* light = AddButton(*device, "Light");
    light->m_nAction = ACTION_SEND;
    light->m_sigCommand.SetData(QByteArray::fromHex("04e2 06e2"), 1, 0, 1);
    // The trigger is the same code that is received later, and the button's action is to send. A
    // fired trigger therefore leaves a call in the driver, which is how the test sees it.
    light->m_sigTrigger.SetData(QByteArray::fromHex("04e2 06e2"), 1, 0, 1);
    // The flags and signals were written directly, so the device's signal family and the host's
    // trigger have to be brought up to date before codes arrive.
    device->UpdateSignalFamily(true);
    ButtonHost().UpdateSignalTrigger(light);
    CMessageTarget* window = h.dlg->MessageTarget();
    ASSERT_EQ(driver->ReceiveWindow(), window);

    const struct {
        const char* name;
        int stop; // a control id: Listen again, Save or Cancel
    } cases[] = {{"Listen clicked again", Dialog::IDC_LISTEN}, {"Save", IDOK}, {"Cancel", IDCANCEL}};
    for (const auto& c : cases) {
        CIRSignal signal;
        Dialog dialog;
        dialog.m_pSignal = &signal;
        dialog.m_nListenSlot = 0;
        dialog.m_nBand = kBand;
        dialog.show();
        QPushButton* listen = dialog.findChild<QPushButton*>(QString::number(Dialog::IDC_LISTEN));
        listen->click();
        EXPECT_TRUE(listen->isChecked()) << c.name;
        EXPECT_EQ(driver->ReceiveWindow(), FindMessageTarget(&dialog)) << c.name;
        // The earlier receiver is remembered while listening; it is what the interface must be
        // handed back to at the end.
        EXPECT_EQ(dialog.m_pPrevReceiveWnd, window) << c.name;

        ASSERT_TRUE(driver->Receive(X10Code("04e2 06e2"))) << c.name;
        ASSERT_TRUE(driver->Receive(std::make_unique<CIRSignal>())) << c.name; // no X10 part: dropped
        ASSERT_TRUE(driver->Receive(X10Code("04e2 0ee2"))) << c.name;
        // Received codes are fetched from the ring when the dialog handles the driver's message,
        // so the event loop has to run until the ring is empty.
        ASSERT_TRUE(WaitFor([&] { return driver->ring.empty(); })) << c.name;
        // The first and third codes bring two entries each, and the one without X10 data adds no
        // row.
        EXPECT_EQ(dialog.EntryList()->RowCount(), 4) << c.name;
        EXPECT_TRUE(driver->calls.isEmpty()) << c.name << ": the trigger stayed quiet";

        dialog.findChild<QPushButton*>(QString::number(c.stop))->click();
        EXPECT_FALSE(dialog.IsListening()) << c.name;
        EXPECT_FALSE(listen->isChecked()) << c.name;
        EXPECT_EQ(driver->ReceiveWindow(), window) << c.name;
        EXPECT_EQ(dialog.m_pPrevReceiveWnd, nullptr) << c.name;
        // The same code as before now reaches the main window and fires the button's trigger, so
        // exactly one send is recorded.
        ASSERT_TRUE(driver->Receive(X10Code("04e2 06e2"))) << c.name;
        EXPECT_TRUE(WaitFor([&] { return driver->calls.size() == 1; })) << c.name << ": the main window hears again";
        // The next round expects no calls while listening, so this round's send is removed.
        driver->calls.clear();
    }
}

TEST_F(X10SetupTest, ListeningLearnsOnTheSlotWithTheBandAndTakesOnlyItsOwnSlotsCodes)
{
    SilentWindow before;
    // Gives the interface a receiver before the dialog opens, so that the end of the test can tell
    // a true restore from a plain reset.
    listener.SetReceiveWindow(&before);
    Open();
    Click(Dialog::IDC_LISTEN);
    EXPECT_EQ(listener.starts, 1);
    EXPECT_EQ(listener.band, kBand);
    ASSERT_TRUE(listener.Receive(X10Code("0466")));
    // Called directly with slot 0 while a code waits on slot 1. The message is answered with 1,
    // but the code stays in the ring until the message for its own slot is handled.
    EXPECT_EQ(dialog.OnSignalReceived(LPARAM(&theApp.m_aDongleSlots[0])), 1) << "another slot";
    EXPECT_EQ(listener.ring.size(), 1u) << "nothing taken for another slot";
    ASSERT_TRUE(WaitFor([&] { return listener.ring.empty(); }));
    // In "0466" both halves of the second byte are 6, which stand for house A and unit 01.
    EXPECT_EQ(Rows().last(), "A - 01");
    Click(Dialog::IDC_LISTEN);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(listener.ReceiveWindow(), &before);
}

// A slot whose interface did not open cannot listen: the message, and the button stays off.
TEST_F(X10SetupTest, ASlotWithoutADriverCannotListen)
{
    // The slot keeps its type, so Listen can still be clicked; the failure shows only when
    // listening is to start.
    theApp.m_aDongleSlots[kListenSlot].pDriver = nullptr;
    Open();
    Click(Dialog::IDC_LISTEN);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_TRUE(h.prompts.boxes[0].text.startsWith("Error: Can't train with current dongle setup!"));
    // The click has already switched the button on, so a failed start must switch it off again.
    EXPECT_FALSE(Button(Dialog::IDC_LISTEN)->isChecked());
    EXPECT_FALSE(dialog.IsListening());
}

TEST_F(X10SetupTest, PastingEmptiesTheClipboardsX10PartUnlessCtrlIsHeld)
{
    const struct {
        const char* name;
        Qt::KeyboardModifiers keys;
        int rowsAfterTwoPastes;
    } cases[] = {{"plain", Qt::NoModifier, 2 + 2}, {"Ctrl held", Qt::ControlModifier, 2 + 4}};
    for (const auto& c : cases) {
        CIRSignal signal;
        signal.SetData(QByteArray::fromHex("04e2 06e2"), 1, 0, 1);
        signal.SetName("Copied");
        h.dlg->SetLearnedSignal(&signal, 1);
        Dialog paster;
        paster.m_pSignal = &target;
        paster.show();
        auto* paste = paster.findChild<QPushButton*>(QString::number(Dialog::IDC_PASTE));
        EXPECT_TRUE(paste->isEnabled()) << c.name;
        QTest::mouseClick(paste, Qt::LeftButton, c.keys);
        if (paste->isEnabled())
            QTest::mouseClick(paste, Qt::LeftButton, c.keys);
        EXPECT_EQ(paster.EntryList()->RowCount(), c.rowsAfterTwoPastes) << c.name;
        EXPECT_EQ(Clipboard().IsEmpty(1), c.keys == Qt::NoModifier) << c.name;
        // The clipboard signal is named "Copied", but pasting takes over its rows alone and leaves
        // the description.
        EXPECT_EQ(paster.findChild<QLineEdit*>(QString::number(Dialog::IDC_DESCRIPTION))->text(), "Porch") << c.name;
        paster.reject();
    }
}

TEST_F(X10SetupTest, CopyPutsTheRowsAndTheDescriptionOnTheClipboard)
{
    // Puts an IR part on the clipboard first, to show that Copy replaces the X10 part and the name
    // but not the rest.
    Clipboard().SetData(QByteArray::fromHex("0123"), 0, 0, 1);
    Open();
    Description()->setText("Yard");
    Click(Dialog::IDC_COPY);
    EXPECT_EQ(X10Of(Clipboard()).toHex(), "04e206e2");
    EXPECT_EQ(Clipboard().GetName(), "Yard");
    EXPECT_FALSE(Clipboard().IsEmpty(0)) << "the IR part stays";
    EXPECT_TRUE(Button(Dialog::IDC_PASTE)->isEnabled());
    EXPECT_EQ(X10Of(target).toHex(), "04e206e2") << "the signal waits for Save";
}

TEST_F(X10SetupTest, RowsDraggedIntoANewOrderAreSavedInIt)
{
    // The last entry lacks its fifth byte. Saving writes it in full with 00 at the end; otherwise
    // the 04 of the row moved behind it would be read as its command.
    target.SetData(QByteArray::fromHex("04e2 06e2 0467 07670136"), 1, 0, 1);
    Open();
    ASSERT_EQ(dialog.EntryList()->RowCount(), 4);
    CDragListCtrl* list = dialog.EntryList();
    QWidget* view = list->viewport();
    const QPoint from = list->visualItemRect(list->topLevelItem(0)).center();
    // A point below the last row, where a drop means the end of the list. It must lie inside the
    // viewport, which is checked before the drag starts.
    const QPoint below = list->visualItemRect(list->topLevelItem(3)).bottomLeft() + QPoint(20, 20);
    // The events are built by hand so that the moves carry the held left button, without which
    // they would not count as a drag.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    ASSERT_LT(below.y(), view->height()) << "room below the rows";
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The first move goes one pixel beyond the system's drag distance, as a shorter one would
    // still pass for a click.
    send(QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 1), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(Button(Dialog::IDC_DELETE)->isEnabled()) << "the moved row is selected";
    Click(IDOK);
    EXPECT_EQ(X10Of(target).toHex(' '), "06 e2 04 67 07 67 01 36 00 04 e2");
}

TEST_F(X10SetupTest, DeletingAndClearingTouchOnlyTheRowsUntilSave)
{
    Open();
    CDragListCtrl* list = dialog.EntryList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_TRUE(Button(Dialog::IDC_DELETE)->isEnabled());
    // Deletes the selected row from the keyboard; the second row goes by the button instead, so
    // both ways are covered.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Rows(), QStringList{"B- ON"});
    list->SelectRow(0);
    Click(Dialog::IDC_DELETE);
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_FALSE(Button(Dialog::IDC_DELETE)->isEnabled());
    EXPECT_FALSE(Button(Dialog::IDC_COPY)->isEnabled());
    Click(IDCANCEL);
    // Rows were deleted by key and by button, yet the target keeps its bytes, because Cancel drops
    // the list.
    EXPECT_EQ(X10Of(target).toHex(), "04e206e2");
    EXPECT_EQ(target.GetName(), "Porch");
}

TEST_F(X10SetupTest, CancelAfterClearLeavesTheSignalAndSaveAfterClearEmptiesIt)
{
    // The order matters: both rounds edit the same target, and Cancel must leave it filled for the
    // Save round to have something to empty.
    for (const int end : {IDCANCEL, IDOK}) {
        Dialog editor;
        editor.m_pSignal = &target;
        editor.show();
        editor.findChild<QPushButton*>(QString::number(Dialog::IDC_CLEAR))->click();
        EXPECT_EQ(editor.EntryList()->RowCount(), 0);
        editor.findChild<QPushButton*>(QString::number(end))->click();
        EXPECT_EQ(target.IsEmpty(1), end == IDOK) << end;
    }
}

TEST_F(X10SetupTest, ADescriptionOverThirtyCharactersKeepsTheDialogOpen)
{
    // Set on the signal directly, which takes a longer name than the dialog accepts.
    target.SetName(QString(31, 'x')); // kept from before; typing stops at 30
    Open();
    Click(Dialog::IDC_CLEAR);
    Click(IDOK);
    EXPECT_TRUE(dialog.isVisible());
    // The length is checked before anything is stored, so the cleared rows have not reached the
    // signal either. Once the description is short enough, the second Save empties it.
    EXPECT_FALSE(target.IsEmpty(1)) << "nothing written";
    Description()->setText("Short");
    Click(IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_TRUE(target.IsEmpty(1));
}

// Once registered, a panel of an X10 device opens the setup on its button's signal with its listening slot.
TEST(X10SetupPanel, ThePanelOpensTheSetupOnceRegistered)
{
    CScopedDongleSlots dongles;
    dongles.Set(0, DTYPE_CM11A, 1);
    CMainDlgHarness h;
    h.realStore = true; // its configuration tells the panels the slots' types
    ASSERT_TRUE(h.Start());
    RegisterX10SignalSetup();
    CIRDevice device;
    device.m_aDongles = QByteArray::fromHex("01000000");
    device.m_nBand = kBand;
    CUserButton* button = AddButton(device, "Porch");
    bool opened = false;
    // Takes the place of running the dialog: it checks what the panel filled in and cancels, so
    // the button's signal is left alone.
    h.prompts.answerDialog = [&](QDialog& nested) {
        auto* setup = dynamic_cast<Dialog*>(&nested);
        EXPECT_NE(setup, nullptr);
        if (setup) {
            opened = true;
            EXPECT_EQ(setup->m_pSignal, &button->m_sigCommand);
            EXPECT_EQ(setup->m_strRole, "Command");
            EXPECT_EQ(setup->m_nListenSlot, 0);
            EXPECT_EQ(setup->m_nBand, kBand);
        }
        return IDCANCEL;
    };
    // The family follows from the device's claimed slot and that slot's type. It decides which
    // editor EditSignal opens, so it is settled first.
    ASSERT_EQ(device.GetSignalFamily(), SIGFAM_X10);
    device.EditSignal(button, &button->m_sigCommand, "Command");
    EXPECT_TRUE(opened);
    // Removes the program-wide registration again, so that other tests do not find this editor in
    // place.
    RegisterX10SignalEditor(nullptr);
}
