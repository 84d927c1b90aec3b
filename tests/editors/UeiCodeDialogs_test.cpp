/*
 * Drives the single-button and whole-panel UEI code dialogs as a user would, then checks what
 * reaches the signal, the panel, the fake send driver and the recorded message boxes. Most cases
 * share a fixture that loads the stock type-code table into program-wide state and parses an empty
 * one in its place afterwards. Their usual path is to give a dialog its pointers, show it, set
 * controls found by id, press a button and read the stored code back as a small comparable struct.
 * The last case reaches the quick dialog through the main menu and the program's own slots
 * instead.
 */
#include "MainDlgHarness.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/ConstantTables.h"
#include "drivers/DongleTypes.h"
#include "editors/UeiCodeDialogs.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/FakeSendDriver.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace
{

// Indexes both the device's slot flags and the host's slot array, so the two sides must use the
// same number for the device to reach the fake driver.
constexpr int kUeiSlot = 1;
constexpr int kRowPower = 27;     // "Power", key code 16, in the stock table
constexpr int kRowDvdPlayer = 7;  // "DVD Player", device type 6
constexpr int kRowTelevision = 1; // device type 0
const char* const kRangeCode = "Please enter an integer between 0 and 4095.";

// The controls carry their decimal id as object name, which is what the lookup goes by. The result
// is null unless a child matches both the name and the class T, so the id and the widget class
// given here must agree with the dialog.
template <typename T> T* Control(const QDialog& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

QStringList Labels(const QComboBox* list)
{
    QStringList labels;
    for (int i = 0; i < list->count(); ++i)
        labels.append(list->itemText(i));
    return labels;
}

// A UEI code as plain numbers, with -1 in the fields when there is none. The defaulted comparison
// covers all four fields, so a code without a key, such as a panel's, needs the same filler in
// that field on both sides.
struct Uei {
    int type = -1, code = -1, key = -1, repeat = -1;
    bool operator==(const Uei&) const = default;
};

// Gives the default value, -1 throughout, when the signal holds no UEI code. A fresh struct is
// returned in that case, so whatever the failed call may have written into the fields does not
// leak into a comparison.
Uei UeiOf(const CIRSignal& signal)
{
    Uei uei;
    if (!signal.GetUeiCode(&uei.type, &uei.code, &uei.key, &uei.repeat))
        return {};
    return uei;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Uei.
// With it a failed comparison prints the four numbers, for example {0, 1234, 16, 7}, instead of
// raw bytes.
void PrintTo(const Uei& u, std::ostream* os)
{
    *os << "{" << u.type << ", " << u.code << ", " << u.key << ", " << u.repeat << "}";
}

// The stock type-code table, a device whose slot 1 may hold an interface that sends UEI codes, and prompts
// that record the message boxes.
class UeiCodeDialogs : public ::testing::Test
{
protected:
    // The device claims the UEI slot from the start, but the host has no interface there until
    // AttachUeiInterface is called. The gap between the two is what the "not active" case relies
    // on.
    UeiCodeDialogs()
    {
        theApp.LoadTypeCodeTable(CQuilvane2App::kProgramResources);
        prompts.answer = IDOK;
        device.m_aDongles[kUeiSlot] = 1;
    }
    // The table belongs to the program and not to the fixture, so it would otherwise outlive the
    // test that loaded it.
    ~UeiCodeDialogs() override { ParseTypeCodeTable({}); }
    // Both the type and the driver are set: the type marks the slot as one that takes UEI codes,
    // and the fake driver records what is sent in its calls.
    void AttachUeiInterface()
    {
        host.dongleSlots[kUeiSlot].Type = DTYPE_MYBLASTER;
        host.dongleSlots[kUeiSlot].pDriver = &driver;
    }
    // The function is a row of the stock key table, not a UEI key code: row 27 leads to key code
    // 16. A row of -1 stands for a button without a key function.
    CUserButton* Button(const QString& label, int functionRow)
    {
        auto* button = AddButton(device, label);
        button->m_nFunctionKey = functionRow;
        return button;
    }
    // "Set IR Code" open on the button's command signal.
    void Open(CSetUEICodeDialog& dialog, CUserButton* button)
    {
        // The constructor takes neither pointer, so the preselection cannot be worked out before
        // these two lines. That is why show() comes last.
        dialog.m_pSignal = &button->m_sigCommand;
        dialog.m_pButton = button;
        dialog.show();
    }
    void Press(QDialog& dialog, int id) { QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton); }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const PromptBox& box : prompts.boxes)
            texts.append(box.text);
        return texts;
    }

    // The prompts keep a pointer to the journal, so the journal is declared first and destroyed
    // last. The device likewise goes before the driver and host it may send through.
    QStringList journal;
    CFakePrompts prompts{&journal};
    FakeButtonHost host;
    FakeSendDriver driver;
    CIRDevice device;
};

} // namespace

TEST_F(UeiCodeDialogs, TheListsHoldTheUeiRowsSortedByLabel)
{
    CSetUEICodeDialog code;
    CSetUEIQuickDialog quick;
    for (const QComboBox* types : {Control<QComboBox>(code, CSetUEICodeDialog::IDC_TYPE),
                                   Control<QComboBox>(quick, CSetUEIQuickDialog::IDC_TYPE)}) {
        // Stops here on a wrong count, before the label and code checks that build on it.
        ASSERT_EQ(types->count(), 11);
        QList<int> codes;
        for (int i = 0; i < types->count(); ++i)
            codes.append(types->itemData(i).toInt());
        // The list stands in label order, so its codes come out mixed. Sorting a copy checks that
        // the set is exactly 0 to 10 without tying the test to the labels.
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(Labels(types).first(), "Amp/Audio");
    }
    const auto* keys = Control<QComboBox>(code, CSetUEICodeDialog::IDC_KEY_NAME);
    ASSERT_EQ(keys->count(), 34);
    const QStringList labels = Labels(keys);
    // The expected order is the dialog's own labels sorted again without regard to case, so the
    // check follows the table if labels are added, and only the count above has to change.
    QStringList sorted = labels;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(labels, sorted);
    // 999 lies outside the 0 to 255 a key code may take, so the user row cannot be mistaken for a
    // real key. A missing label fails here too: indexOf gives -1, itemData(-1) is an invalid
    // variant, and toInt makes that 0.
    EXPECT_EQ(keys->itemData(int(labels.indexOf("[User Value]"))).toInt(), 999);
    EXPECT_EQ(keys->itemData(int(labels.indexOf("Display"))).toInt(), 33);
    EXPECT_FALSE(labels.contains("Eject")) << "a key function without a UEI code";
}

// What the dialog preselects: the signal's own code first, else the button's key function and the panel's
// type and code.
TEST_F(UeiCodeDialogs, TheSignalOrTheButtonAndPanelChooseThePreselection)
{
    // The first two rows let the signal decide: key 40 has no table row, so "[User Value]" is
    // chosen and the key field can be edited, while key 16 is found as "Power" and the field is
    // locked. The others have an empty signal, so row 27 gives key 16 and the panel supplies type
    // and code. With neither a device type nor a panel code, no type is selected and the code
    // reads "0".
    const struct {
        const char* what;
        Uei signal;       // the signal's code; type -1: none
        int functionRow;  // the button's key function
        int deviceType;   // the panel's device type row
        Uei panel;        // the panel's UEI type, code and repeat; type -1: none
        const char* type; // the type selected
        const char* key;  // the key name selected
        QString keyCode;
        bool keyWritable;
        QString code;
        const char* prompt;
    } cases[] = {
        {"a key beyond the table",
         {6, 321, 40, 2},
         -1,
         -1,
         {},
         "DVD Player",
         "[User Value]",
         "40",
         true,
         "321",
         "A UEI Type/Code/Key is SET."},
        {"a table key",
         {0, 12, 16, 0},
         -1,
         -1,
         {},
         "Television",
         "Power",
         "16",
         false,
         "12",
         "A UEI Type/Code/Key is SET."},
        {"the button's key and the panel's code",
         {},
         kRowPower,
         -1,
         {2, 777, 3},
         "Video",
         "Power",
         "16",
         false,
         "777",
         "A UEI Type/Code/Key is NOT SET."},
        {"the panel's device type wins over its code's type",
         {},
         kRowPower,
         kRowDvdPlayer,
         {2, 777, 3},
         "DVD Player",
         "Power",
         "16",
         false,
         "777",
         "A UEI Type/Code/Key is NOT SET."},
        {"a panel without a type or code",
         {},
         kRowPower,
         -1,
         {},
         "",
         "Power",
         "16",
         false,
         "0",
         "A UEI Type/Code/Key is NOT SET."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CIRDevice panel;
        panel.m_nDeviceType = c.deviceType;
        panel.SetUeiCode(c.panel.type, c.panel.code, c.panel.repeat);
        auto* button = AddButton(panel, "Key");
        button->m_nFunctionKey = c.functionRow;
        // Without this guard the -1 that stands for "none" would be cast to BYTE and stored as
        // 255, giving the signal a code where the case wants an empty one.
        if (c.signal.type >= 0)
            button->m_sigCommand.SetUeiCode(BYTE(c.signal.type), c.signal.code, BYTE(c.signal.key),
                                            BYTE(c.signal.repeat));
        // Declared after the panel, so the dialog is destroyed before the panel whose button and
        // signal it points to.
        CSetUEICodeDialog dialog;
        Open(dialog, button);
        EXPECT_EQ(Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_TYPE)->currentText(), c.type);
        EXPECT_EQ(Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_KEY_NAME)->currentText(), c.key);
        const auto* keyCode = Control<QLineEdit>(dialog, CSetUEICodeDialog::IDC_KEY_CODE);
        EXPECT_EQ(keyCode->text(), c.keyCode);
        // The key field is open for typing only in the case whose key has no row in the table; for
        // a named key it merely shows that key's code.
        EXPECT_EQ(keyCode->isReadOnly(), !c.keyWritable);
        EXPECT_EQ(Control<QLineEdit>(dialog, CSetUEICodeDialog::IDC_CODE)->text(), c.code);
        EXPECT_TRUE(Control<QLabel>(dialog, CSetUEICodeDialog::IDC_PROMPT)->text().startsWith(c.prompt));
        dialog.reject();
    }
}

// OK stores the code with the chosen repeat in the signal and makes it the panel's; Cancel after TEST keeps
// the tested code in the signal but leaves the panel alone.
TEST_F(UeiCodeDialogs, OkAndTestStoreTheCodeOnlyOkTellsThePanel)
{
    AttachUeiInterface();
    CUserButton* button = Button("Power", kRowPower);
    device.m_nDeviceType = kRowTelevision;
    {
        CSetUEICodeDialog dialog;
        Open(dialog, button);
        Control<QLineEdit>(dialog, CSetUEICodeDialog::IDC_CODE)->setText("1234");
        // The repeat list is used by position here, and index 7 is stored as a repeat of 7.
        Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_REPEAT)->setCurrentIndex(7);
        Press(dialog, CSetUEICodeDialog::IDC_TEST);
        ASSERT_EQ(driver.calls.size(), 1);
        // The driver is handed the button's own signal and not a temporary one. This is why the
        // tested code is still there once the dialog has been cancelled.
        EXPECT_EQ(driver.calls[0].signal, &button->m_sigCommand);
        EXPECT_EQ(UeiOf(button->m_sigCommand), (Uei{0, 1234, 16, 7}));
        dialog.reject();
    }
    EXPECT_EQ(UeiOf(button->m_sigCommand), (Uei{0, 1234, 16, 7})) << "the tested code stays after Cancel";
    int type = -1, code = -1, repeat = -1;
    // The panel still has no code at all after TEST and Cancel, so its later code can come only
    // from OK.
    EXPECT_FALSE(device.GetUeiCode(&type, &code, &repeat));

    // This second dialog opens on the code that TEST left behind. The code field is not touched,
    // so 1234 in the result comes from the preselection, while type VCR (4), key Mute (13) and
    // repeat 9 come from the new choices.
    CSetUEICodeDialog dialog;
    Open(dialog, button);
    Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_TYPE)->setCurrentText("VCR");
    Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_KEY_NAME)->setCurrentText("Mute");
    Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_REPEAT)->setCurrentIndex(9);
    Press(dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(UeiOf(button->m_sigCommand), (Uei{4, 1234, 13, 9}));
    ASSERT_TRUE(device.GetUeiCode(&type, &code, &repeat));
    // A panel has no key, so -1 fills that field on both sides to let the one comparison cover
    // type, code and repeat.
    EXPECT_EQ((Uei{type, code, -1, repeat}), (Uei{4, 1234, -1, 9}));
    EXPECT_EQ(device.m_nRepeat, 9);
    EXPECT_TRUE(prompts.boxes.isEmpty());
}

// The host's slot is left without a type or driver although the device claims it. The dialog still
// opens and TEST can be pressed; the refusal comes as a message box.
TEST_F(UeiCodeDialogs, TestWithoutAUeiInterfaceSaysSo)
{
    CUserButton* button = Button("Power", kRowPower);
    device.m_nDeviceType = kRowTelevision;
    CSetUEICodeDialog dialog;
    Open(dialog, button);
    Press(dialog, CSetUEICodeDialog::IDC_TEST);
    ASSERT_EQ(prompts.boxes.size(), 1);
    EXPECT_TRUE(prompts.boxes[0].text.startsWith("Error: A dongle supporting UEI codes is not active!"));
    EXPECT_EQ(prompts.boxes[0].type, MB_OK | MB_ICONSTOP);
}

// Values the code cannot hold are refused with the standard message, the dialog stays open and nothing is
// stored; without both selections the dialog says what is missing.
TEST_F(UeiCodeDialogs, RefusedEntriesStoreNothing)
{
    // 5000 is above 4095, the largest 12-bit value. The twenty-digit code exceeds even 64 bits, so
    // a conversion that wrapped round could land inside the range; it must get the same range
    // message. An empty field has a message of its own, and 256 is one more than a byte holds.
    const struct {
        const char* what;
        const char* code;
        const char* keyName; // selected; "" none
        const char* keyCode; // typed with "[User Value]"
        const char* message;
    } cases[] = {
        {"a code beyond 12 bits", "5000", "Power", "", kRangeCode},
        {"a code of many digits", "99999999999999999999", "Power", "", kRangeCode},
        {"no code", "", "Power", "", "Please enter an integer."},
        {"a key beyond a byte", "5", "[User Value]", "256", "Please enter an integer between 0 and 255."},
        {"no key name", "5", "", "",
         "The code selection is not complete. You must make\nselections from both the "
         "Type and Key Name lists."},
    };
    // The button and device serve all the cases, so a value stored by a refused entry would also
    // show up in the rounds after it.
    CUserButton* button = Button("Power", kRowPower);
    device.m_nDeviceType = kRowTelevision;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded boxes live in the fixture. Clearing them lets the check below demand
        // exactly one message per round.
        prompts.boxes.clear();
        CSetUEICodeDialog dialog;
        Open(dialog, button);
        Control<QLineEdit>(dialog, CSetUEICodeDialog::IDC_CODE)->setText(c.code);
        auto* keys = Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_KEY_NAME);
        // For "" findText gives -1 as long as no row has an empty label, and setCurrentIndex(-1)
        // then clears the selection. That is how the "no key name" case is made.
        keys->setCurrentIndex(keys->findText(c.keyName));
        // Typed after the row is chosen, because the key field takes input only while "[User
        // Value]" is selected.
        if (*c.keyCode)
            Control<QLineEdit>(dialog, CSetUEICodeDialog::IDC_KEY_CODE)->setText(c.keyCode);
        Press(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(BoxTexts(), QStringList{c.message});
        EXPECT_EQ(UeiOf(button->m_sigCommand), Uei{});
        int type, code, repeat;
        EXPECT_FALSE(device.GetUeiCode(&type, &code, &repeat));
        dialog.reject();
    }
}

// The upper limits themselves are allowed: 4095 fills 12 bits and 255 fills a byte. Type 0 comes
// from the device's Television row and repeat 0 from the untouched list.
TEST_F(UeiCodeDialogs, TheLargestCodeAndKeyAreTaken)
{
    CUserButton* button = Button("Power", kRowPower);
    device.m_nDeviceType = kRowTelevision;
    CSetUEICodeDialog dialog;
    Open(dialog, button);
    Control<QLineEdit>(dialog, CSetUEICodeDialog::IDC_CODE)->setText("4095");
    Control<QComboBox>(dialog, CSetUEICodeDialog::IDC_KEY_NAME)->setCurrentText("[User Value]");
    auto* keyCode = Control<QLineEdit>(dialog, CSetUEICodeDialog::IDC_KEY_CODE);
    EXPECT_FALSE(keyCode->isReadOnly());
    keyCode->setText("255");
    Press(dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(UeiOf(button->m_sigCommand), (Uei{0, 4095, 255, 0}));
}

// "SET ALL" builds the command signal of every button with a UEI key function and an empty command, and
// reports how many.
TEST_F(UeiCodeDialogs, SetAllTrainsThePanelAndCountsTheButtons)
{
    AttachUeiInterface();
    // Rows 27 to 31 must all have a UEI key code in the stock table for the count of 5 to hold.
    // The seven buttons with row -1 have no key function and must not be counted.
    for (int i = 0; i < 5; ++i)
        Button(QStringLiteral("Key %1").arg(i), kRowPower + i);
    for (int i = 0; i < 7; ++i)
        Button(QStringLiteral("Plain %1").arg(i), -1);
    CSetUEIQuickDialog dialog;
    dialog.m_pDevice = &device;
    dialog.show();
    EXPECT_TRUE(Control<QLabel>(dialog, CSetUEIQuickDialog::IDC_PROMPT)->text().startsWith("Select UEI Type"));
    Control<QComboBox>(dialog, CSetUEIQuickDialog::IDC_TYPE)->setCurrentText("Cable");
    Control<QLineEdit>(dialog, CSetUEIQuickDialog::IDC_CODE)->setText("42");
    Control<QComboBox>(dialog, CSetUEIQuickDialog::IDC_REPEAT)->setCurrentIndex(2);

    Press(dialog, CSetUEIQuickDialog::IDC_TEST);
    ASSERT_EQ(driver.calls.size(), 1);
    // The quick dialog tests with a signal of its own, since no single button is being edited.
    // Cable is type 1, and the key is 16 whatever the buttons are.
    EXPECT_EQ(UeiOf(dialog.m_signal), (Uei{1, 42, 16, 2})) << "TEST sends Power";

    Press(dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    ASSERT_EQ(prompts.boxes.size(), 1);
    // The two blanks at the end belong to the text and are compared as well.
    EXPECT_EQ(prompts.boxes[0].text, "Total buttons trained: 5  ");
    EXPECT_EQ(prompts.boxes[0].caption, "Set Device Code");
    EXPECT_EQ(prompts.boxes[0].type, MB_OK | MB_ICONINFORMATION);
    // Item 0 is "Key 0", the first button added. Its row 27 gives key 16, joined with the type,
    // code and repeat chosen in the dialog.
    auto* first = static_cast<CUserButton*>(device.GetItemAt(0));
    EXPECT_EQ(UeiOf(first->m_sigCommand), (Uei{1, 42, 16, 2}));
}

TEST_F(UeiCodeDialogs, SetAllRefusesAMissingTypeOrABadCode)
{
    AttachUeiInterface();
    CUserButton* button = Button("Key", kRowPower);
    // 4096 is the first value that no longer fits 12 bits, so together with the accepted 4095 of
    // the other dialog it pins the limit from both sides. The empty type clears the selection
    // through findText's -1.
    const struct {
        const char* type;
        const char* code;
        const char* message;
    } cases[] = {
        {"", "42", "Please select a device Type first!"},
        {"Cable", "5000", kRangeCode},
        {"Cable", "4096", kRangeCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        prompts.boxes.clear();
        CSetUEIQuickDialog dialog;
        dialog.m_pDevice = &device;
        dialog.show();
        auto* types = Control<QComboBox>(dialog, CSetUEIQuickDialog::IDC_TYPE);
        types->setCurrentIndex(types->findText(c.type));
        Control<QLineEdit>(dialog, CSetUEIQuickDialog::IDC_CODE)->setText(c.code);
        Press(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(BoxTexts(), QStringList{c.message});
        EXPECT_TRUE(button->m_sigCommand.IsEmpty(0));
        // Left unset on purpose: the call is expected to return false, and the values are not
        // read.
        int type, code, repeat;
        EXPECT_FALSE(device.GetUeiCode(&type, &code, &repeat));
        dialog.reject();
    }
}

// Needs no fixture, because the help context is asked of dialogs that have neither a signal nor a
// device and are never shown.
TEST(UeiCodeDialogHelp, EachDialogHasItsOwnPage)
{
    EXPECT_EQ(CSetUEICodeDialog().HelpContext(), 0x20092u);
    EXPECT_EQ(CSetUEIQuickDialog().HelpContext(), 0x200A4u);
}

namespace
{

// "Set Device Code..." in the main menu: offered only for a device with an interface that takes UEI codes, and
// then the quick setup opens on that device.
TEST(QuickDeviceCodeCommand, OpensTheQuickSetupOnADeviceWithAUeiInterface)
{
    // Declared before the harness and so destroyed after it: the slots and their drivers outlast
    // the main window that uses them.
    CScopedDongleSlots dongles;
    dongles.Set(1, DTYPE_SPECIAL, 0);
    dongles.Set(2, DTYPE_MYBLASTER, 0);
    CMainDlgHarness h;
    h.realStore = true; // the devices send through the program's slots
    ASSERT_TRUE(h.Start());
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(tv);
    RegisterQuickUeiSetup();
    CIRDevice* opened = nullptr;
    // Stands in for running the dialog. It notes which device the dialog was opened on and answers
    // Cancel, so no code is stored on the device.
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* quick = dynamic_cast<CSetUEIQuickDialog*>(&dialog);
        EXPECT_NE(quick, nullptr);
        opened = quick ? quick->m_pDevice : nullptr;
        return IDCANCEL;
    };
    QAction* command = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>("500"), ID_SET_DEVICE_CODE);
    ASSERT_TRUE(command);

    // Each byte pair is the flag of one slot, counted from 0. "00010000" claims only slot 1, whose
    // type takes no UEI codes; "00000100" claims slot 2, which does; with both claimed, one
    // fitting slot is enough.
    const std::pair<const char*, bool> cases[] = {{"00010000", false}, {"00000100", true}, {"00010100", true}};
    for (const auto& [dongles, bOffered] : cases) {
        SCOPED_TRACE(dongles);
        tv->m_aDongles = QByteArray::fromHex(dongles);
        // The flags are written directly into the device, so the menu has to be told to work out
        // its state again before it is read.
        h.dlg->UpdateMenuState();
        EXPECT_EQ(command->isEnabled(), bOffered);
        opened = nullptr;
        // Called directly and not through the menu item, because a disabled QAction ignores
        // trigger(). This way the command itself is shown to refuse a device without a fitting
        // interface.
        h.dlg->OnCommand(ID_SET_DEVICE_CODE, 0);
        EXPECT_EQ(opened, bOffered ? tv : nullptr);
    }
    // The registration is program-wide, so it is withdrawn here and does not reach other tests.
    RegisterQuickDeviceCodeDialog(nullptr);
}

} // namespace
