/*
 * Tests the dialog that learns an infrared signal, using a fake learning driver placed in the
 * application's global slot table. Showing the dialog looks up the driver of its slot and starts
 * learning; the dialog then polls the driver for progress until the limit is reached. Ending the
 * dialog ends learning and decodes the capture into its signal. The slot, prompt and driver
 * therefore have to be in place before the dialog is shown, and the slots are emptied again so
 * that no pointer to a fake remains.
 */
#include "MainDlgHarness.h"
#include "app/Quilvane2App.h"
#include "drivers/DongleTypes.h"
#include "drivers/SignalTestUtil.h"
#include "editors/TrainDialog.h"
#include "fakes/FakeLearnDriver.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace
{

constexpr int kSlot = 1;
const QString kPrompt = QStringLiteral("Aim the remote at the interface and hold its Power key.");

// A capture of the sampled bit stream an IR200L delivers: a 32-sample mark, a space, a short mark.
QByteArray Capture()
{
    // A zero bit is a sample of mark. The four 00 bytes are the 32-sample mark, the four ff bytes
    // a 32-sample space, the single 00 an 8-sample mark, and ones fill the rest.
    return Hex("00000000ffffffff00ffffffffffff");
}

// Decodes the same bytes directly, so the dialog's signal is compared with the decoder's own
// result and not with fixed numbers.
QByteArray CapturedTiming()
{
    CSignalProbe reference;
    const QByteArray raw = Capture();
    reference.Decode(reinterpret_cast<const BYTE*>(raw.constData()), int(raw.size()), 0, 0, 46080, 0, DTYPE_IR200L);
    return reference.Timing();
}

// The learning dialog on slot 1, whose interface is a learning fake; the slots are emptied afterwards.
class TrainDialogTest : public ::testing::Test
{
protected:
    TrainDialogTest() { Attach(DTYPE_IR200L); }
    ~TrainDialogTest() override
    {
        // The table is global while the driver in it is a member of this fixture. This body runs
        // before the members are destroyed, so the table is cleared while the pointer is still
        // valid.
        for (DONGLE_SLOT& slot : theApp.m_aDongleSlots)
            slot = DONGLE_SLOT();
    }
    void Attach(DWORD type)
    {
        theApp.m_aDongleSlots[kSlot].Type = type;
        theApp.m_aDongleSlots[kSlot].pDriver = &driver;
    }
    void Open(int slot = kSlot)
    {
        dialog.m_nSlot = slot;
        dialog.m_nBand = 1;
        dialog.m_strName = QStringLiteral("Power");
        dialog.m_strPrompt = kPrompt;
        dialog.show();
    }
    QString Prompt() const { return dialog.findChild<QLabel*>(QString::number(CTrainDialog::IDC_PROMPT))->text(); }
    QProgressBar* Progress() const
    {
        return dialog.findChild<QProgressBar*>(QString::number(CTrainDialog::IDC_PROGRESS));
    }

    QStringList journal;
    CFakePrompts prompts{&journal};
    FakeLearnDriver driver;
    CTrainDialog dialog;
};

} // namespace

TEST_F(TrainDialogTest, LearningStartsOnTheSlotsDriverAsTheDialogOpens)
{
    // Set before opening, because the dialog reads the limit as learning starts and makes it the
    // progress bar's maximum.
    driver.limit = 5000;
    Open();
    EXPECT_EQ(driver.starts, 1);
    EXPECT_EQ(driver.band, 1);
    // The driver is handed the dialog's own signal to fill, so the dialog has to outlive the
    // learning.
    EXPECT_EQ(driver.target, &dialog.m_signal);
    EXPECT_EQ(dialog.m_nLimit, 5000);
    EXPECT_EQ(dialog.windowTitle(), "Set IR Power");
    EXPECT_EQ(Prompt(), kPrompt);
    EXPECT_EQ(Progress()->maximum(), 5000);

    driver.progress = 1200;
    ASSERT_TRUE(WaitFor([this] { return Progress()->value() == 1200; }));
    EXPECT_EQ(Prompt(), kPrompt) << "not complete yet";
    EXPECT_TRUE(journal.isEmpty()) << journal.join(", ").toStdString();
}

// The prompt at the end of the capture follows whether the interface ends learning itself; a capture that goes
// past the limit is as complete as one that meets it.
TEST_F(TrainDialogTest, TheEndOfTheCaptureIsToldAndPollingStops)
{
    // QProgressBar ignores a value above its maximum, so 6007 has to be cut to the limit of 6000
    // for the bar to end up full.
    const struct {
        DWORD type;
        int progress;
        const char* prompt;
    } cases[] = {
        {DTYPE_UIRT, 6000, "Training is complete! Click OK to save, or CANCEL to discard."},
        {DTYPE_IR200L, 6000, "Train buffer is full! Click OK to save, or CANCEL to discard."},
        {DTYPE_IR200L, 6007, "Train buffer is full! Click OK to save, or CANCEL to discard."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", progress " << c.progress);
        journal.clear();
        Attach(c.type);
        // A new fake per case starts its counters afresh, and being declared before the dialog it
        // outlives it.
        FakeLearnDriver learner;
        theApp.m_aDongleSlots[kSlot].pDriver = &learner;
        CTrainDialog train;
        train.m_nSlot = kSlot;
        train.m_strPrompt = kPrompt;
        train.show();
        learner.progress = c.progress;
        auto* prompt = train.findChild<QLabel*>(QString::number(CTrainDialog::IDC_PROMPT));
        ASSERT_TRUE(WaitFor([&] { return prompt->text() == c.prompt; }));
        EXPECT_EQ(journal, QStringList{"beep"});
        EXPECT_EQ(train.findChild<QProgressBar*>(QString::number(CTrainDialog::IDC_PROGRESS))->value(), 6000);

        // Five polling intervals are enough for a timer left running to show up as a higher count
        // or a second beep.
        const int polls = learner.polls;
        QTest::qWait(5 * CTrainDialog::kPollMs);
        EXPECT_EQ(learner.polls, polls) << "no more polling once complete";
        EXPECT_EQ(journal, QStringList{"beep"}) << "one beep";
        train.reject();
        EXPECT_EQ(learner.ends, 1);
    }
}

// However the dialog ends, learning ends once, and the capture becomes the dialog's signal.
TEST_F(TrainDialogTest, ClosingEndsLearningOnce)
{
    // The buttons are found by control number, 1 for IDOK and 2 for IDCANCEL.
    const struct {
        const char* how;
        std::function<void(CTrainDialog&)> end;
        int result;
    } cases[] = {
        {"OK", [](CTrainDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("1"), Qt::LeftButton); }, IDOK},
        {"Cancel", [](CTrainDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("2"), Qt::LeftButton); },
         IDCANCEL},
        {"Escape", [](CTrainDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        FakeLearnDriver learner;
        learner.capture = Capture();
        theApp.m_aDongleSlots[kSlot].pDriver = &learner;
        {
            // The inner block destroys the dialog while the fake still exists, so the count after
            // it would reveal a second end made by the destructor.
            CTrainDialog train;
            train.m_nSlot = kSlot;
            train.show();
            c.end(train);
            EXPECT_FALSE(train.isVisible());
            EXPECT_EQ(train.result(), c.result);
            EXPECT_EQ(learner.ends, 1);
            // The signal is filled in on Cancel and Escape too, so only the result tells a caller
            // whether to keep it.
            QByteArray learned;
            train.m_signal.GetData(learned, 0);
            EXPECT_EQ(learned, CapturedTiming());
        }
        EXPECT_EQ(learner.ends, 1) << "not again as the dialog goes";
    }
}

TEST_F(TrainDialogTest, TheMainWindowEndingItsDialogsEndsLearning)
{
    theApp.m_aDongleSlots[kSlot] = DONGLE_SLOT(); // the window's start would open the slot with a driver of its own
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    Attach(DTYPE_IR200L);
    Open();
    h.dlg->CloseDialogsAndLeaveLearnMode();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(driver.ends, 1);
    theApp.m_aDongleSlots[kSlot] = DONGLE_SLOT(); // the fake is not the window's to close
}

TEST_F(TrainDialogTest, ASlotWithoutADriverCancelsAtOnce)
{
    // Slot 2 exists but is empty, and kDongleSlotCount is one past the last valid index. Both have
    // to be caught before the table's driver is used.
    for (const int slot : {2, kDongleSlotCount}) {
        SCOPED_TRACE(slot);
        CTrainDialog train;
        train.m_nSlot = slot;
        train.show();
        ASSERT_TRUE(WaitFor([&train] { return !train.isVisible(); }));
        EXPECT_EQ(train.result(), IDCANCEL);
    }
    // The fixture's driver sits in slot 1 and must not be picked as a substitute.
    EXPECT_EQ(driver.starts, 0);
    EXPECT_EQ(driver.ends, 0);
    EXPECT_TRUE(journal.isEmpty());
}
