// Every text of a dialog shows whole at the font in use: each labelled control gets at least its size hint (a
// wrapped text the height for its width), and the window is wide enough for its title bar to show the title.
// Measured at a pinned font, as the dialogs open from the desktop and after their texts change.
#include "ClippedTexts.h"
#include "MainDlgHarness.h"
#include "app/AboutDlg.h"
#include "app/Quilvane2App.h"
#include "drivers/DongleTypes.h"
#include "drivers/SignalTestUtil.h"
#include "editors/DongleSetupDialogs.h"
#include "editors/ProgramOptionsDialog.h"
#include "editors/SigEntry.h"
#include "editors/SignalSetupDialog.h"
#include "editors/TrainDialog.h"
#include "editors/X10SetupDialog.h"
#include "fakes/FakeLearnDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <functional>
#include <memory>

namespace
{

// The fixture puts the fake learner into this slot and the learning dialogs are pointed at it, so
// both must use the same number.
constexpr int kLearnSlot = 1;

// A dialog as the user meets it: made, set up by its opener, shown, and played to the state named.
struct DialogCase {
    // Also becomes the test's name, so it must stay unique once everything but letters and digits
    // is turned into underscores.
    const char* name;
    // Returns the dialog already visible. The signal and the learner belong to the fixture and
    // must outlive the dialog, which may keep pointers to them.
    std::function<std::unique_ptr<QDialog>(CIRSignal&, FakeLearnDriver&)> open;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}

std::unique_ptr<QDialog> Shown(std::unique_ptr<QDialog> dialog)
{
    dialog->show();
    return dialog;
}

const DialogCase kDialogs[] = {
    {"learning, as it opens",
     [](CIRSignal&, FakeLearnDriver&) {
         auto train = std::make_unique<CTrainDialog>();
         train->m_nSlot = kLearnSlot;
         train->m_strName = QStringLiteral("Command");
         train->m_strPrompt = QStringLiteral("Aim the remote control at the interface, then press and hold the key "
                                             "for the Command signal until the bar is full.");
         return Shown(std::move(train));
     }},
    {"learning, buffer full",
     [](CIRSignal&, FakeLearnDriver& learner) {
         auto train = std::make_unique<CTrainDialog>();
         train->m_nSlot = kLearnSlot;
         train->m_strName = QStringLiteral("Command");
         train->m_strPrompt = QStringLiteral("Hold the key.");
         train->show();
         // Raised only after the dialog is shown, so that it opens in its normal state and then
         // meets a full buffer.
         learner.progress = learner.limit;
         QLabel* prompt = train->findChild<QLabel*>(QString::number(CTrainDialog::IDC_PROMPT));
         // The wait runs the event loop, which lets the dialog notice the progress and change its
         // prompt; the new text is the one to be measured. EXPECT is used because a fatal
         // assertion cannot stand in a lambda that returns a value.
         EXPECT_TRUE(QTest::qWaitFor([&] { return prompt->text().startsWith("Train buffer is full!"); }));
         return std::unique_ptr<QDialog>(std::move(train));
     }},
    {"Set Command",
     [](CIRSignal& signal, FakeLearnDriver&) {
         auto setup = std::make_unique<CIRSignalSetupDialog>();
         setup->m_pTarget = &signal;
         setup->m_strRole = QStringLiteral("Command");
         setup->m_nTrainSlot = kLearnSlot;
         return Shown(std::move(setup));
     }},
    {"Set X10 Command",
     [](CIRSignal& signal, FakeLearnDriver&) {
         auto setup = std::make_unique<CX10SetupDialog>();
         setup->m_pSignal = &signal;
         setup->m_strRole = QStringLiteral("Command");
         return Shown(std::move(setup));
     }},
    {"Dongle Hardware Setup",
     [](CIRSignal&, FakeLearnDriver&) { return Shown(std::make_unique<CAdvancedSetup>()); }},
    {"QVN4 Main Setup", [](CIRSignal&, FakeLearnDriver&) { return Shown(std::make_unique<CMainSetup>()); }},
    {"About", [](CIRSignal&, FakeLearnDriver&) { return Shown(std::make_unique<CAboutDlg>(nullptr)); }},
    {"Manual Signal Entry",
     [](CIRSignal& signal, FakeLearnDriver&) {
         auto entry = std::make_unique<CSigEntry>();
         entry->m_pSignal = &signal;
         entry->m_nMode = 1;
         return Shown(std::move(entry));
     }},
    {"Program Options", [](CIRSignal&, FakeLearnDriver&) { return Shown(std::make_unique<CProgramOptionsDialog>()); }},
};

class DialogTextFit : public ::testing::TestWithParam<DialogCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start());
        // Type and driver are set together, so the slot looks like a configured dongle that has
        // been opened.
        theApp.m_aDongleSlots[kLearnSlot].Type = DTYPE_IR200L;
        theApp.m_aDongleSlots[kLearnSlot].pDriver = &learner;
        // Gives the signal content, so the setup dialogs open on a filled signal.
        signal.SetData(Runs({100, 50, 100, 50, 100, 500}), 0, 0, 1);
    }
    void TearDown() override
    {
        theApp.m_aDongleSlots[kLearnSlot] = DONGLE_SLOT(); // the fake is not the window's to close
    }

    // Declared first, so the font is pinned before the harness and the dialogs are made and is
    // released after they are gone. Sizes measured under another font would not be comparable.
    CPinnedFont font;
    CMainDlgHarness h;
    FakeLearnDriver learner;
    CSignalProbe signal;
};

} // namespace

TEST_P(DialogTextFit, EveryTextShowsWhole)
{
    std::unique_ptr<QDialog> dialog = GetParam().open(signal, learner);
    // Stops here if the opener did not show the dialog, since the layout is only settled in a
    // shown one.
    ASSERT_TRUE(dialog->isVisible());
    // Comparing with an empty list makes a failure print the clipped texts themselves.
    EXPECT_EQ(ClippedTexts(*dialog), QStringList()) << dialog->windowTitle().toStdString();
    // Closes the dialog while the fake learner is still in its slot; TearDown empties the slot
    // afterwards.
    dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTextFit, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here:
                             // "learning, as it opens" becomes "learning__as_it_opens". The cast
                             // is needed because isalnum is undefined for negative char values.
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
