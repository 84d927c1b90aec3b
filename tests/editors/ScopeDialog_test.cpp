/*
 * Opens the scope dialog on prepared signals and checks what it draws, which controls it enables,
 * how trimming and manual entry change the signal, and the result it closes with. COpenScope shows
 * the dialog on a signal that the test owns and reads again afterwards; drawing is judged by
 * counting pixels of one colour in a grabbed image. Fake prompts answer nested dialogs and note
 * beeps in a journal. The last test runs from a receiving driver through the main window to the
 * scope.
 */
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "app/ReceivedSignals.h"
#include "drivers/DongleTypes.h"
#include "drivers/SignalTestUtil.h"
#include "editors/ScopeDialog.h"
#include "panels/AsyncKeyState.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace
{

// Between two frames this divides the part sent once from the part that repeats; frames joined
// without it have no repeat part.
QByteArray Marker()
{
    return QByteArray(2, '\0');
}

// A frame: a lead-in and three bits, ended by a gap that separates frames.
QByteArray Frame(int bit)
{
    // Values alternate between mark and space: 400/200 leads in, then 50/bit, 50/150 and 50/900
    // are the three bits, the 900 being the gap as well. Only the fourth value varies, so it tells
    // the tests which frame is left.
    return Runs({400, 200, 50, bit, 50, 150, 50, 900});
}

// The scope open on a signal, as the signal setup opens it.
class COpenScope
{
public:
    // The dialog works on the caller's signal through a pointer, so the signal must be declared
    // before this object and outlive it.
    explicit COpenScope(CIRSignal& signal, const QString& name = {})
    {
        dialog.m_pSignal = &signal;
        dialog.m_strName = name;
        dialog.show();
    }
    template <typename T> T* Control(int id) const { return dialog.findChild<T*>(QString::number(id)); }
    void Click(int id, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton, keys);
    }
    // Closes the dialog as the user does, and returns its result.
    int Close()
    {
        // A plain QDialog ends a close as a reject, so an IDOK here comes from the scope's own
        // handling of a changed signal.
        dialog.close();
        return dialog.result();
    }
    QString Notice() const { return dialog.findChild<CScopeView*>()->Notice(); }
    QImage Grab() const { return Control<QGroupBox>(CScopeDialog::IDC_SCOPE)->grab().toImage(); }

    CScopeDialog dialog;
};

// Prompts that record beeps and answer the manual entry.
class ScopeDialogTest : public ::testing::Test
{
protected:
    QStringList journal;
    CFakePrompts prompts{&journal};
    CSignalProbe signal;
};

// Counts exact matches of the whole ARGB value; qRgb sets alpha to 255, and a pixel blended with
// its background does not count.
int CountPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

} // namespace

TEST_F(ScopeDialogTest, OnlyASignalWithARepeatPartShowsRed)
{
    // Only the first timing holds the marker. "two segments" joins its frames with a run of 1 and
    // one of 600 instead, which must not pass for a repeat part.
    const struct {
        const char* name;
        QByteArray timing;
        bool red;
    } cases[] = {
        {"once-part and repeat part", Frame(50) + Marker() + Frame(150), true},
        {"one frame", Frame(50), false},
        {"two segments", Frame(50) + Runs({1, 600}) + Frame(150), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSignalProbe shown;
        shown.SetData(c.timing, 0, false, false);
        // The scope is a temporary, gone at the end of this statement; the image stays valid
        // because it holds its own pixels.
        const QImage image = COpenScope(shown).Grab();
        // Without this, the cases that expect no red would pass on an empty picture.
        EXPECT_GT(CountPixels(image, qRgb(0, 0, 0)), 0) << "the train is drawn";
        EXPECT_EQ(CountPixels(image, qRgb(255, 0, 0)) > 0, c.red);
    }
}

TEST_F(ScopeDialogTest, ASignalWithoutTimingShowsANoticeAndCannotBeTrimmed)
{
    const struct {
        const char* name;
        bool uei;
        const char* notice;
    } cases[] = {
        {"UEI code only", true, "Signal Not Viewable"},
        {"nothing", false, "Signal Not Defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSignalProbe shown;
        if (c.uei)
            shown.SetUeiCode(1, 123, 4, 0);
        COpenScope scope(shown);
        EXPECT_EQ(scope.Notice(), c.notice);
        for (const int id : {CScopeDialog::IDC_TRIM_LEFT, CScopeDialog::IDC_TRIM_RIGHT})
            EXPECT_FALSE(scope.Control<QPushButton>(id)->isEnabled()) << id;
        EXPECT_EQ(CountPixels(scope.Grab(), qRgb(255, 0, 0)), 0);
    }
}

// The carrier the signal has of its own, in kHz over the trace; the caller's name for the signal on the box.
TEST_F(ScopeDialogTest, TheCarrierAndTheNameAreShown)
{
    const struct {
        // Not in kHz but in the signal's own unit: 206 is shown as 38.8 kHz, and 0 gives no text.
        // An empty name leaves the box titled "Scope Window".
        int carrier;
        const char* name;
        const char* carrierText;
        const char* title;
    } cases[] = {
        {206, "RX Trigger Signal: [Power]", "38.8 kHz", "RX Trigger Signal: [Power]"},
        {0, "", "", "Scope Window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carrier);
        CSignalProbe shown;
        shown.SetData(Frame(50), 0, false, false);
        shown.SetCarrier(c.carrier);
        const COpenScope scope(shown, c.name);
        EXPECT_EQ(scope.dialog.findChild<CScopeView*>()->Carrier(), c.carrierText);
        EXPECT_EQ(scope.Control<QGroupBox>(CScopeDialog::IDC_SCOPE)->title(), c.title);
    }
}

// L drops the first frame, R the last; the changed signal makes the scope end with OK.
TEST_F(ScopeDialogTest, TrimmingDropsTheFirstOrLastFrame)
{
    const struct {
        int button;
        QByteArray left;
    } cases[] = {
        {CScopeDialog::IDC_TRIM_LEFT, Frame(100) + Frame(150)},
        {CScopeDialog::IDC_TRIM_RIGHT, Frame(50) + Frame(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        CSignalProbe trimmed;
        // The bit values 50, 100 and 150 tell the frames apart: after L the timing must start with
        // the 100 frame, after R it must end with it.
        trimmed.SetData(Frame(50) + Frame(100) + Frame(150), 0, false, false);
        COpenScope scope(trimmed);
        scope.Click(c.button);
        EXPECT_EQ(RunValues(trimmed.Timing()), RunValues(c.left));
        EXPECT_EQ(scope.Close(), IDOK);
    }
    EXPECT_TRUE(journal.isEmpty()) << journal.join(", ").toStdString();
}

TEST_F(ScopeDialogTest, ATrimWithoutALongGapBeepsAndChangesNothing)
{
    // The longest space is 250, against the 900 that ends a Frame, so neither button finds a place
    // to cut and each gives one beep.
    const QByteArray timing = Runs({400, 200, 50, 50, 50, 150, 50, 250});
    signal.SetData(timing, 0, false, false);
    COpenScope scope(signal);
    for (const int id : {CScopeDialog::IDC_TRIM_LEFT, CScopeDialog::IDC_TRIM_RIGHT})
        scope.Click(id);
    EXPECT_EQ(journal, QStringList({"beep", "beep"}));
    EXPECT_EQ(signal.Timing(), timing);
    EXPECT_EQ(scope.Close(), IDCANCEL);
}

TEST_F(ScopeDialogTest, ClosingWithoutAChangeIsCancelAfterZoomAndScroll)
{
    signal.SetData(Frame(50) + Marker() + Frame(150), 0, false, false);
    COpenScope scope(signal);
    scope.Control<QSlider>(CScopeDialog::IDC_ZOOM)->setValue(20);
    scope.Control<QSlider>(CScopeDialog::IDC_SCROLL)->setValue(10);
    // Zoom and scroll change the view only, so leaving by Escape must still count as closing
    // without a change.
    QTest::keyClick(&scope.dialog, Qt::Key_Escape);
    EXPECT_FALSE(scope.dialog.isVisible());
    EXPECT_EQ(scope.dialog.result(), IDCANCEL);
}

// Manual Edit opens the entry in the form chosen by the keys held as it is clicked.
TEST_F(ScopeDialogTest, TheKeysHeldChooseTheManualEntrysForm)
{
    const struct {
        Qt::KeyboardModifiers keys;
        const char* caption;
    } cases[] = {
        {Qt::NoModifier, "Manual Signal Entry - Pronto"},
        {Qt::ControlModifier, "Manual Signal Entry - QVN4"},
        {Qt::ControlModifier | Qt::ShiftModifier, "Manual Signal Entry - GC iTach"},
    };
    signal.SetData(Frame(50), 0, false, false);
    COpenScope scope(signal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        QString caption;
        // Caption lives for one pass and is captured by reference, so each pass installs its own
        // callback before the click. If no entry opens, it stays empty and the comparison fails.
        prompts.answerDialog = [&caption](QDialog& entry) {
            entry.show();
            caption = entry.windowTitle();
            entry.reject();
            return entry.result();
        };
        scope.Click(CScopeDialog::IDC_MANUAL_EDIT, c.keys);
        EXPECT_EQ(caption, c.caption);
    }
    EXPECT_EQ(signal.Timing(), Frame(50));
    EXPECT_EQ(scope.Close(), IDCANCEL) << "cancelled entries change nothing";
}

TEST_F(ScopeDialogTest, ATimingTypedByHandIsShownAndKept)
{
    signal.SetUeiCode(1, 123, 4, 0);
    COpenScope scope(signal);
    ASSERT_EQ(scope.Notice(), "Signal Not Viewable");
    prompts.answerDialog = [](QDialog& entry) {
        entry.show();
        // The first number becomes the carrier, 206, and the other four become the runs 100, 200,
        // 50 and 250. The click below holds Ctrl to open the form that takes such a list.
        entry.findChild<QPlainTextEdit*>()->setPlainText("206,100,200,50,250");
        entry.accept();
        return entry.result();
    };
    scope.Click(CScopeDialog::IDC_MANUAL_EDIT, Qt::ControlModifier);
    EXPECT_EQ(signal.Timing(), Runs({100, 200, 50, 250}));
    EXPECT_EQ(signal.GetCarrier(), 206);
    EXPECT_EQ(scope.Notice(), "");
    EXPECT_TRUE(scope.Control<QPushButton>(CScopeDialog::IDC_TRIM_LEFT)->isEnabled());
    EXPECT_GT(CountPixels(scope.Grab(), qRgb(0, 0, 0)), 0);
    EXPECT_EQ(scope.Close(), IDOK);
}

namespace
{
// Right Shift held or not, as the keyboard's state reports it.
class CRightShift : public IAsyncKeyState
{
public:
    CRightShift() { SetAsyncKeyState(this); }
    ~CRightShift() override { SetAsyncKeyState(nullptr); }
    // The top bit reports a key that is down. 0x8000 does not fit a qint16, while -0x8000 does and
    // has the same bits.
    qint16 GetAsyncKeyState(int virtualKey) override { return virtualKey == VK_RSHIFT && held ? -0x8000 : 0; }
    bool held = true;
};

// An RF key code of the receiver, under a name.
std::unique_ptr<CIRSignal> Received(const QString& name)
{
    auto signal = std::make_unique<CIRSignal>();
    // The length is passed because the second byte is zero, where a string would end. The bytes
    // equal the trigger of the Power button below, so a code made here matches it whatever its
    // name.
    signal->SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05\x06"), 5);
    signal->SetName(name);
    return signal;
}
} // namespace

// A code arriving with right Shift held shows its scope, captioned with its name, and is matched afterwards;
// a code arriving while the scope shows is dropped.
TEST(ReceivedSignalScope, RightShiftShowsTheCodeAndCodesMeanwhileAreDropped)
{
    CRightShift shift;
    RegisterReceivedSignalScopeDialog();
    CScopedDongleSlots dongles;
    dongles.Set(0, DTYPE_FIREFLY, 1);
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CIRDevice* device = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(device);
    device->m_aDongles = Hex("01000000");
    FakeReceiveDriver* driver = dongles.Driver(0);
    ASSERT_TRUE(driver);
    CUserButton* power = AddButton(*device, "Power");
    power->m_nAction = ACTION_SEND;
    power->m_sigCommand.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x01\x07"), 4);
    power->m_sigTrigger.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05\x06"), 5);
    device->UpdateSignalFamily(true);
    ASSERT_TRUE(h.dlg->ReceivedSignals().SignalTriggers().contains(power));

    QStringList captions;
    bool bOpenFlag = false;
    bool bMeanwhileTaken = false;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* scope = dynamic_cast<CScopeDialog*>(&dialog);
        if (!scope)
            return IDCANCEL;
        captions << scope->m_strName;
        bOpenFlag = g_bScopeOpen;
        // With the key up, the next code cannot ask for a scope of its own. It matches Power's
        // trigger, so if it were not dropped it would cause a second driver call.
        shift.held = false;
        EXPECT_TRUE(driver->Receive(Received("Meanwhile")));
        // Waits inside the callback, so that the code is taken from the ring while the scope still
        // counts as open.
        bMeanwhileTaken = WaitFor([&] { return driver->ring.empty(); });
        return IDCANCEL;
    };
    EXPECT_TRUE(driver->Receive(Received("Power On")));
    EXPECT_TRUE(WaitFor([&] { return !driver->calls.isEmpty(); })) << "matched after the scope";
    EXPECT_EQ(captions, QStringList{"RX Trigger Signal: [Power On]"});
    EXPECT_TRUE(bOpenFlag);
    EXPECT_TRUE(bMeanwhileTaken);
    EXPECT_FALSE(g_bScopeOpen);
    // Lets pending events run before the count, so that a late match of the second code would
    // still show.
    QCoreApplication::processEvents();
    EXPECT_EQ(driver->calls.size(), 1) << "the code that came while the scope showed was dropped";
    RegisterReceivedSignalScope(nullptr);
}
