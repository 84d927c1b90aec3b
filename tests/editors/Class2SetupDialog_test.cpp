/*
 * Opens the Class 2 setup dialog on a signal, works its list, entries and buttons as a user would,
 * and checks the bytes, name and receiver state that come out. The fixture runs the main window
 * and puts a fake receiver into one of the program's dongle slots, so Listen, Copy and Paste go
 * through the program's own paths. The codes in the tables start with a length byte, a kind byte
 * (0 key, 1 raw binary, 2 raw text) and a third header byte, followed by the key number or the raw
 * data.
 */
#include "MainDlgHarness.h"
#include "app/Quilvane2App.h"
#include "drivers/DongleTypes.h"
#include "drivers/SignalTestUtil.h"
#include "editors/Class2SetupDialog.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/FakeReceiveDriver.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace
{

// The tests need this to differ from slot 0, which stands in for "another slot" when listening is
// checked.
constexpr int kListenSlot = 2;
using Dialog = CClass2SetupDialog;

QByteArray Class2Of(const CIRSignal& signal)
{
    QByteArray code;
    signal.GetData(code, SIGFAM_CLASS2);
    return code;
}

// Handed out as an owning pointer because the fake receiver takes the signal over. ClipboardHolds
// only lends the raw pointer, and there the signal dies at the end of the statement.
std::unique_ptr<CIRSignal> SignalWithCode(const QByteArray& code)
{
    auto signal = std::make_unique<CIRSignal>();
    signal->SetData(code, SIGFAM_CLASS2, false, true);
    return signal;
}

// The controls of a setup by their ids.
QComboBox* ListOf(const Dialog& setup)
{
    // The dialog names each control with its id in decimal, so the object name is the key.
    // findChild gives null when no child of that type has the name.
    return setup.findChild<QComboBox*>(QString::number(Dialog::IDC_SIGNAL));
}
QLineEdit* EditOf(const Dialog& setup, int id)
{
    return setup.findChild<QLineEdit*>(QString::number(id));
}
QPushButton* ButtonOf(const Dialog& setup, int id)
{
    return setup.findChild<QPushButton*>(QString::number(id));
}
// The user picks a row of the list by its name.
void ChooseIn(Dialog& setup, const QString& name)
{
    QComboBox* list = ListOf(setup);
    // The list is sorted by text, so a row number says nothing about the key; the row has to be
    // looked up by its name.
    const int row = list->findText(name);
    ASSERT_GE(row, 0) << name.toStdString();
    list->setCurrentIndex(row);
    // Qt emits activated only for a choice made by the user. setCurrentIndex alone would leave a
    // handler of that signal uncalled, so the helper emits it itself.
    emit list->activated(row);
}
// The setup opens on the signal.
void ShowOn(Dialog& setup, CIRSignal& signal, int listenSlot = -1)
{
    // Signal and slot are set before show, because the controls already reflect both once the
    // setup is open. A slot of -1 means there is nothing to listen to, which leaves the Listen
    // button disabled.
    setup.m_pSignal = &signal;
    setup.m_nListenSlot = listenSlot;
    setup.show();
}

// The setup over a running main window (whose learned signal is the clipboard), with a receiving fake on the
// listen slot, editing a target that holds all three parts.
class Class2SetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start());
        h.prompts.answer = IDOK;
        DONGLE_SLOT& slot = theApp.m_aDongleSlots[kListenSlot];
        slot.Type = DTYPE_FIREFLY;
        slot.pDriver = &receiver;
        receiver.Open(&slot);
        // SetReceiveWindow returns the window it replaces. Setting null and then putting the old
        // one back is how the fixture learns the main window's target, against which the tests
        // check that the receiver was given back.
        mainWindow = receiver.SetReceiveWindow(nullptr);
        receiver.SetReceiveWindow(mainWindow);
        // Three parts are filled so that a save can be seen to remove the first two. The Class 2
        // code 04 00 00 25 reads as length 4, kind key, and key 0x25, which is 37 or "Play".
        target.SetData(Runs({100, 50, 100, 500}), 0, 0, 1);
        target.SetData(Hex("0102"), 1, 0, 1);
        target.SetData(Hex("04000025"), SIGFAM_CLASS2, 0, 1);
        target.SetName("Play it");
    }
    void TearDown() override
    {
        theApp.m_aDongleSlots[kListenSlot] = DONGLE_SLOT(); // the fake is not the window's to close
    }
    void Open(int listenSlot = kListenSlot)
    {
        // The role ends up in the caption, giving "Set Firefly Command".
        dialog.m_strRole = "Command";
        dialog.m_rcAt = RECT{100, 100, 160, 124};
        ShowOn(dialog, target, listenSlot);
    }
    QPushButton* Button(int id) const { return ButtonOf(dialog, id); }
    void Click(int id, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(Button(id), Qt::LeftButton, keys);
    }
    QComboBox* List() const { return ListOf(dialog); }
    QLineEdit* Code() const { return EditOf(dialog, Dialog::IDC_CODE); }
    QLineEdit* Description() const { return EditOf(dialog, Dialog::IDC_DESCRIPTION); }
    void Choose(const QString& name) { ChooseIn(dialog, name); }
    void Type(const QString& text)
    {
        // Typing key by key lets the entry apply its own input limits, which setText would partly
        // bypass. The entry must be enabled, so a raw row has to be chosen first.
        Code()->clear();
        QTest::keyClicks(Code(), text);
    }
    void ClipboardHolds(const QByteArray& code) { h.dlg->SetLearnedSignal(SignalWithCode(code).get(), SIGFAM_CLASS2); }
    // The receiver delivers a code, as its worker does.
    void Receive(const QByteArray& code)
    {
        // The code reaches the window as a posted message. Sending the posted events here means
        // the dialog has handled it before the helper returns.
        ASSERT_TRUE(receiver.Receive(SignalWithCode(code)));
        QCoreApplication::sendPostedEvents();
    }

    // Members are destroyed in reverse order, so the dialog goes before the target it points to
    // and before the receiver it may listen on, and the main window goes last.
    CMainDlgHarness h;
    FakeReceiveDriver receiver;
    CMessageTarget* mainWindow = nullptr;
    CSignalProbe target;
    Dialog dialog;
};

} // namespace

TEST_F(Class2SetupTest, OpeningShowsTheSignalSortedNamesAndCaption)
{
    Open();
    EXPECT_EQ(dialog.windowTitle(), "Set Firefly Command");
    EXPECT_EQ(Description()->text(), "Play it");
    ASSERT_EQ(List()->count(), Dialog::kKeyCount);
    EXPECT_EQ(List()->currentText(), "Play");
    // 37 is 0x25, the last byte of the target's code.
    EXPECT_EQ(List()->currentData().toInt(), 37);
    EXPECT_EQ(List()->itemText(0), "0") << "sorted by text";
    EXPECT_EQ(List()->itemText(List()->count() - 1), "VOL-");
    // Each row carries its key number as item data. Looking the name up by that number proves that
    // sorting moved text and key together.
    for (int i = 0; i < List()->count(); ++i) {
        const int key = List()->itemData(i).toInt();
        EXPECT_EQ(List()->itemText(i), Dialog::g_aszFireflyKeyNames[key]);
    }
    EXPECT_FALSE(Code()->isEnabled());
    EXPECT_TRUE(Button(Dialog::IDC_COPY)->isEnabled());
    EXPECT_TRUE(Button(Dialog::IDC_CLEAR)->isEnabled());
    EXPECT_FALSE(Button(Dialog::IDC_PASTE)->isEnabled()) << "the clipboard is empty";
    EXPECT_TRUE(Button(Dialog::IDC_LISTEN)->isEnabled());
    Click(Dialog::IDC_LISTEN);
    // Listen points the receiver at the dialog's own message target instead of the main window's.
    EXPECT_EQ(receiver.ReceiveWindow(), dialog.findChild<CMessageTarget*>());
    Click(IDCANCEL);
    EXPECT_EQ(Class2Of(target), Hex("04000025")) << "Cancel writes nothing";
    EXPECT_EQ(receiver.ReceiveWindow(), mainWindow) << "closing gives the receiver back";
    // Emptied first, so the list holds just the context that this one help request adds.
    h.prompts.helpContexts.clear();
    dialog.OnHelp();
    EXPECT_EQ(h.prompts.helpContexts, (QList<DWORD>{0x20000 + 772}));
}

// Save builds the code from the chosen row and the entry; the signal keeps nothing else.
TEST_F(Class2SetupTest, SaveStoresTheChosenCode)
{
    // A null entry marks a plain key, where the entry stays disabled; an empty string marks a raw
    // row with nothing typed. The length counts the three header bytes, so "1a2B3" gives 3 + 2 =
    // 5. A digit keeps its low four bits: G counts 16 and gives 0, Z counts 35 and gives 3, hence
    // the byte 03.
    const struct {
        const char* row;
        const char* entry;
        const char* code;
    } cases[] = {
        {"Play", nullptr, "04000025"},
        {"Firefly", nullptr, "04000000"},
        {"OPTION", nullptr, "0400002f"},
        {"[Raw Binary]", "1a2B3", "0501001a2b"},      // the odd last digit is dropped
        {"[Raw Binary]", "GZ", "04010003"},           // any character reads as a digit
        {"[Raw Binary]", "\xc3\x9f\x61", "0401008a"}, // "ß" "a": each stays one digit, though "ß" upper-cases to two
        {"[Raw Binary]", "", "030100"},
        {"[Raw Text]", "abc", "060200616263"},
        {"[Raw Text]", "\xc3\xa9", "040200e9"}, // the low 8 bits of each character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + (c.entry ? c.entry : ""));
        CSignalProbe signal;
        // Parts 0 and 1 are filled in each round, otherwise the IsEmpty checks after the save
        // would prove nothing.
        signal.SetData(Runs({100, 50, 100, 500}), 0, 0, 1);
        signal.SetData(Hex("0102"), 1, 0, 1);
        Dialog setup;
        ShowOn(setup, signal);
        ChooseIn(setup, c.row);
        QLineEdit* entry = EditOf(setup, Dialog::IDC_CODE);
        EXPECT_EQ(entry->isEnabled(), c.entry != nullptr);
        if (c.entry)
            entry->insert(QString::fromUtf8(c.entry));
        EditOf(setup, Dialog::IDC_DESCRIPTION)->setText("Key");
        QTest::mouseClick(ButtonOf(setup, IDOK), Qt::LeftButton);
        EXPECT_EQ(setup.result(), IDOK);
        EXPECT_EQ(Class2Of(signal).toHex(), QByteArray(c.code));
        EXPECT_TRUE(signal.IsEmpty(0));
        EXPECT_TRUE(signal.IsEmpty(1));
        EXPECT_EQ(signal.GetName(), "Key");
    }
}

TEST_F(Class2SetupTest, SavingWithNoRowSelectedEmptiesTheSignal)
{
    Open();
    Click(Dialog::IDC_CLEAR);
    EXPECT_EQ(List()->currentIndex(), -1);
    EXPECT_FALSE(Button(Dialog::IDC_COPY)->isEnabled());
    EXPECT_FALSE(Button(Dialog::IDC_CLEAR)->isEnabled());
    Click(IDOK);
    // With no row selected there is no code to build, so all three parts end up empty, while the
    // name is still kept.
    for (int part : {0, 1, 2})
        EXPECT_TRUE(target.IsEmpty(part)) << part;
    EXPECT_EQ(target.GetName(), "Play it");
}

// The length byte counts the whole code, so a raw entry stops where that count would wrap.
TEST_F(Class2SetupTest, ARawCodeIsHeldToWhatItsLengthByteCounts)
{
    // The limit is 255 - 3 = 252 data bytes. Of 300 typed characters 252 remain; of 600 typed hex
    // digits 504 remain, two for each byte of 0x77.
    const struct {
        const char* row;
        QString typed;
        QByteArray data; // what the code holds after its three header bytes
    } cases[] = {
        {"[Raw Text]", QString(300, 'x'), QByteArray(Dialog::kMaxRawBytes, 'x')},
        {"[Raw Binary]", QString(600, '7'), QByteArray(Dialog::kMaxRawBytes, 0x77)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        CIRSignal signal;
        Dialog setup;
        ShowOn(setup, signal);
        ChooseIn(setup, c.row);
        QTest::keyClicks(EditOf(setup, Dialog::IDC_CODE), c.typed);
        setup.accept();
        const QByteArray code = Class2Of(signal);
        ASSERT_EQ(code.size(), 255);
        // The cast matters where char is signed: there the byte 0xff would read as -1 and never
        // equal 255.
        EXPECT_EQ(BYTE(code[0]), 255) << "the length byte matches the code";
        EXPECT_EQ(code.mid(3), c.data);
    }
}

// Raw bytes kept from elsewhere beyond what the length byte counts are shown cut to the limit, so saving them
// gives a code whose length byte is right.
TEST_F(Class2SetupTest, LongStoredRawBytesAreCutAsTheyAreShown)
{
    // The stored code has 303 bytes, and 303 modulo 256 is 47, or 0x2f. Raw binary is shown by the
    // code's size and not by that length byte, which would leave only 47 - 3 = 44 bytes. After the
    // cut to 252 the saved length is 0xff.
    target.SetData(Hex("2f0100") + QByteArray(300, 0x5a), SIGFAM_CLASS2, 0, 1);
    Open();
    EXPECT_EQ(Code()->text(), QString("5A").repeated(Dialog::kMaxRawBytes));
    Click(IDOK);
    EXPECT_EQ(Class2Of(target), Hex("ff0100") + QByteArray(Dialog::kMaxRawBytes, 0x5a));
}

TEST_F(Class2SetupTest, ShowingAStoredCodeSelectsItsRow)
{
    // The third byte does not affect the row, so 04 00 11 25 is still "Play". For raw text the
    // smaller bound wins: length 6 allows 3 characters and drops the "d", while length 9 would
    // allow 6 but only 2 are there. A key code without its key byte selects no row.
    const struct {
        const char* code;
        const char* row; // "" none
        const char* entry;
        bool entryEnabled;
    } cases[] = {
        {"04000025", "Play", "", false},
        {"04001125", "Play", "", false}, // a received press: channel and press bit are not shown
        {"04000030", "[Raw Binary]", "", true},
        {"0501001a2b", "[Raw Binary]", "1A2B", true},
        {"030100", "[Raw Binary]", "", true},
        {"06020061626364", "[Raw Text]", "abc", true}, // the length byte bounds the text
        {"0902006162", "[Raw Text]", "ab", true},      // ... and so does the code's size
        {"04000040", "", "", false},                   // a key beyond the table
        {"030000", "", "", false},
        {"01", "", "", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CIRSignal signal;
        signal.SetData(Hex(c.code), SIGFAM_CLASS2, 0, 1);
        Dialog setup;
        ShowOn(setup, signal);
        const QLineEdit* entry = EditOf(setup, Dialog::IDC_CODE);
        EXPECT_EQ(ListOf(setup)->currentText(), c.row);
        EXPECT_EQ(entry->text(), c.entry);
        EXPECT_EQ(entry->isEnabled(), c.entryEnabled);
        // Tests the first character of the name, so an empty name means no row, and then neither
        // Copy nor Clear is offered.
        EXPECT_EQ(ButtonOf(setup, Dialog::IDC_COPY)->isEnabled(), *c.row != 0);
        EXPECT_EQ(ButtonOf(setup, Dialog::IDC_CLEAR)->isEnabled(), *c.row != 0);
    }
}

// A raw text that arrives by Paste or from the receiver replaces what the entry held.
TEST_F(Class2SetupTest, AnArrivingRawTextReplacesTheEntry)
{
    for (const bool bReceived : {false, true}) {
        SCOPED_TRACE(bReceived ? "received" : "pasted");
        target.SetData(Hex("06020061626363"), SIGFAM_CLASS2, 0, 1);
        Dialog setup;
        // The clipboard is filled before the setup opens, so that Paste is enabled by the time it
        // is clicked.
        if (!bReceived)
            ClipboardHolds(Hex("05020078797a"));
        ShowOn(setup, target, kListenSlot);
        QLineEdit* entry = EditOf(setup, Dialog::IDC_CODE);
        // Stands for text the user has in the entry when the code arrives; if the new text were
        // inserted instead of replacing it, "old" would still show.
        entry->setText("old");
        if (bReceived) {
            QTest::mouseClick(ButtonOf(setup, Dialog::IDC_LISTEN), Qt::LeftButton);
            Receive(Hex("05020078797a")); // not 4 bytes long: shown like a press
        } else {
            QTest::mouseClick(ButtonOf(setup, Dialog::IDC_PASTE), Qt::LeftButton);
        }
        // The length byte 5 allows 5 - 3 = 2 characters, so the "z" stays out here and is also
        // gone from the saved code.
        EXPECT_EQ(entry->text(), "xy");
        setup.accept();
        EXPECT_EQ(Class2Of(target), Hex("0502007879"));
    }
}

TEST_F(Class2SetupTest, ListeningShowsAKeyOnceAsItIsPressed)
{
    Open();
    Click(Dialog::IDC_LISTEN);
    EXPECT_TRUE(Button(Dialog::IDC_LISTEN)->isChecked());
    // In the third byte 0x10 is the press bit and the low digit the channel, so 0x11 is a press on
    // channel 1 and 0x01 its release. The key 0x24 is "Rew".
    Receive(Hex("04001124")); // "Rew" pressed on channel 1
    EXPECT_EQ(List()->currentText(), "Rew");
    // Moves the selection away from "Rew"; without this a release that wrongly selected its key
    // again would go unnoticed.
    Choose("MUTE");
    Receive(Hex("04000124")); // ... released
    EXPECT_EQ(List()->currentText(), "MUTE") << "a release changes nothing";
    EXPECT_EQ(dialog.OnSignalReceived(LPARAM(&theApp.m_aDongleSlots[0])), 1) << "another slot is not heard";
    // The release was ignored but still taken out of the receiver's ring, so nothing is left
    // waiting there.
    EXPECT_TRUE(receiver.ring.empty());
    Click(Dialog::IDC_LISTEN);
    EXPECT_FALSE(Button(Dialog::IDC_LISTEN)->isChecked());
    EXPECT_EQ(receiver.ReceiveWindow(), mainWindow) << "the main window hears the receiver again";
    Click(IDOK);
    EXPECT_EQ(Class2Of(target), Hex("0400000a"));
}

TEST_F(Class2SetupTest, ListenNeedsAWorkingSlot)
{
    Open(-1);
    EXPECT_FALSE(Button(Dialog::IDC_LISTEN)->isEnabled());
    dialog.reject();

    // The slot number is valid here, so the button can be clicked. The missing driver is noticed
    // at the click, which reports the error and lets the button spring back.
    theApp.m_aDongleSlots[kListenSlot].pDriver = nullptr; // the slot closed meanwhile
    Dialog setup;
    ShowOn(setup, target, kListenSlot);
    QTest::mouseClick(ButtonOf(setup, Dialog::IDC_LISTEN), Qt::LeftButton);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_TRUE(h.prompts.boxes[0].text.startsWith("Error: Can't train with current dongle setup!"));
    EXPECT_EQ(h.prompts.boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
    EXPECT_FALSE(ButtonOf(setup, Dialog::IDC_LISTEN)->isChecked());
}

// Copy fills the program's clipboard; Paste empties it unless Ctrl is held.
TEST_F(Class2SetupTest, CopyAndPasteGoThroughTheProgramsClipboard)
{
    Open();
    Choose("[Raw Binary]");
    Type("c0ffee");
    Description()->setText("Coffee");
    Click(Dialog::IDC_COPY);
    // Copy takes the code from the controls and not from the target, which still holds "Play".
    // Three data bytes make the length 6.
    EXPECT_EQ(Class2Of(*h.dlg->GetLearnedSignal()), Hex("060100c0ffee"));
    EXPECT_EQ(h.dlg->GetLearnedSignal()->GetName(), "Coffee");
    EXPECT_TRUE(Button(Dialog::IDC_PASTE)->isEnabled());

    ClipboardHolds(Hex("04000009"));
    Click(Dialog::IDC_PASTE, Qt::ControlModifier);
    EXPECT_EQ(List()->currentText(), "VOL+");
    EXPECT_TRUE(Button(Dialog::IDC_PASTE)->isEnabled()) << "with Ctrl the clipboard keeps its code";
    // Moves off "VOL+" so that the second paste has a visible effect.
    Choose("Play");
    Click(Dialog::IDC_PASTE);
    EXPECT_EQ(List()->currentText(), "VOL+");
    EXPECT_TRUE(h.dlg->GetLearnedSignal()->IsEmpty(SIGFAM_CLASS2));
    EXPECT_FALSE(Button(Dialog::IDC_PASTE)->isEnabled()) << "the second paste would find nothing";
    EXPECT_EQ(Description()->text(), "Coffee") << "what was typed stays";
}

// Once registered, a Class 2 panel's request to edit a signal opens the setup with the panel's listening slot.
TEST_F(Class2SetupTest, AClass2PanelOpensTheSetupOnceRegistered)
{
    RegisterClass2SignalSetup();
    FakeButtonHost buttons;
    buttons.dongleSlots[kListenSlot].Type = DTYPE_FIREFLY;
    CIRDevice device;
    // One byte per dongle slot: the third is set, which ticks slot 2, the one given the Firefly
    // type above. The device's family and the listening slot both follow from it.
    device.m_aDongles = Hex("00000100");
    device.UpdateSignalFamily(1);
    ASSERT_EQ(device.GetSignalFamily(), SIGFAM_CLASS2);
    CUserButton* button = AddButton(device, "Play");
    // The checks inside the callback run only if a dialog appears, so this flag is what fails the
    // test when none does.
    bool bOpened = false;
    h.prompts.answerDialog = [&](QDialog& nested) {
        auto* setup = dynamic_cast<Dialog*>(&nested);
        EXPECT_NE(setup, nullptr);
        if (!setup)
            return IDCANCEL;
        bOpened = true;
        // The setup works on the button's own signal, so accepting it changes the button directly.
        EXPECT_EQ(setup->m_pSignal, &button->m_sigCommand);
        EXPECT_EQ(setup->m_strRole, "Command");
        EXPECT_EQ(setup->m_nListenSlot, kListenSlot);
        setup->show();
        ChooseIn(*setup, "Play");
        setup->accept();
        return setup->result();
    };
    device.EditSignal(button, &button->m_sigCommand, "Command");
    EXPECT_TRUE(bOpened);
    EXPECT_EQ(Class2Of(button->m_sigCommand), Hex("04000025"));
    // The registration outlives the test, so it is taken back here.
    RegisterClass2SignalEditor(nullptr);
}
