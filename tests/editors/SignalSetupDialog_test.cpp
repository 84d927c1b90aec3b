/*
 * Drives the IR signal setup dialog over a running main window, from training, pasting and
 * clearing to entering a code and viewing the scope. The dialog edits a working copy, m_work, of
 * the target signal: OK writes it back and Cancel drops it, so the tests compare the target before
 * and after. Dialogs that it opens in turn are played by a callback, which must be installed
 * before the click that opens them. The clipboard is the main window's learned signal, and the
 * dongle slots live in the global theApp, so the fixture fills its slot for each test and empties
 * it afterwards.
 */
#include "MainDlgHarness.h"
#include "app/Quilvane2App.h"
#include "drivers/ConstantTables.h"
#include "drivers/DongleTypes.h"
#include "drivers/SignalTestUtil.h"
#include "editors/ScopeDialog.h"
#include "editors/SignalSetupDialog.h"
#include "editors/TrainDialog.h"
#include "editors/UeiCodeDialogs.h"
#include "fakes/FakeLearnDriver.h"
#include "fakes/FakePanelHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace
{

// The fixture puts a driver on slot 1 alone; slot 2 is merely a number given to the dialog to make
// Set Code available. A slot of -1 stands for none.
constexpr int kLearnSlot = 1;
constexpr int kCodeSlot = 2;
constexpr int kBand = 1;
using Dialog = CIRSignalSetupDialog;

// Sampled captures as an IR200L delivers them: six marks, and a short one of two.
QByteArray LongCapture()
{
    return Hex("0000ffff0000ffff0000ffff0000ffff0000ffff0000ffffffffffff");
}
QByteArray ShortCapture()
{
    return Hex("00000000ffffffff00ffffffffffff");
}

// Takes the base class, so it also reads signals that are no probes, such as the clipboard's.
QByteArray TimingOf(const CIRSignal& signal)
{
    QByteArray timing;
    signal.GetData(timing, 0);
    return timing;
}

// What a capture learns, and a signal that holds it.
void Learn(CIRSignal& signal, const QByteArray& capture)
{
    // Decodes with the same type that SetUp gives the learning slot, so the result can be compared
    // with what training in the dialog produces from the same capture.
    signal.Decode(reinterpret_cast<const BYTE*>(capture.constData()), int(capture.size()), 0, 0, 46080, 0,
                  DTYPE_IR200L);
}

// The setup over a running main window (whose learned signal is the clipboard), with a learning fake on slot 1,
// editing the target.
class SignalSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes the test framework skip the test body, but TearDown still
        // runs.
        ASSERT_TRUE(h.Start());
        // Message boxes are answered with OK unless a test sets another answer.
        h.prompts.answer = IDOK;
        theApp.m_aDongleSlots[kLearnSlot].Type = DTYPE_IR200L;
        theApp.m_aDongleSlots[kLearnSlot].pDriver = &learner;
        // Five mark and space pairs in one segment; the tests count appended segments on top of
        // this one.
        target.SetData(Runs({100, 50, 100, 50, 100, 50, 100, 50, 100, 500}), 0, 0, 1);
        target.SetName("Power");
    }
    void TearDown() override
    {
        // The slot points at the fixture's learner, which is destroyed before the main window h
        // because it is declared after it. Emptying the slot first keeps the global application
        // from holding a pointer to a fake that is gone.
        theApp.m_aDongleSlots[kLearnSlot] = DONGLE_SLOT(); // the fake is not the window's to close
    }
    void Open(const QString& role = QStringLiteral("Command"), int learnSlot = kLearnSlot, int codeSlot = -1)
    {
        // The inputs are set before show, since the title, the texts and the enabled buttons
        // depend on them. The dialog is shown rather than executed, so control returns at once and
        // the test can go on clicking.
        dialog.m_pTarget = &target;
        dialog.m_strRole = role;
        dialog.m_nBand = kBand;
        dialog.m_nTrainSlot = learnSlot;
        dialog.m_nUeiSlot = codeSlot;
        dialog.m_rcAt = RECT{100, 100, 160, 124};
        dialog.show();
    }
    // Controls are found by their id, which is their object name. Click passes the result straight
    // on, so the id must be that of an existing button.
    QPushButton* Button(int id) const { return dialog.findChild<QPushButton*>(QString::number(id)); }
    void Click(int id, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(Button(id), Qt::LeftButton, keys);
    }
    QString Info() const { return dialog.findChild<QLabel*>(QString::number(Dialog::IDC_INFO))->text(); }
    QLineEdit* Description() const { return dialog.findChild<QLineEdit*>(QString::number(Dialog::IDC_DESCRIPTION)); }
    // The next nested dialog is handed to play, which ends it.
    template <typename T> void Answer(std::function<int(T&)> play)
    {
        // The callback is captured by value because it runs later, when the dialog under test
        // opens a nested one and this call has long returned.
        h.prompts.answerDialog = [play](QDialog& nested) {
            auto* typed = dynamic_cast<T*>(&nested);
            EXPECT_NE(typed, nullptr) << nested.objectName().toStdString();
            // A nested dialog of the wrong type fails the test but is still ended, as cancelled,
            // so the click that opened it can return.
            return typed ? play(*typed) : IDCANCEL;
        };
    }
    // Train: the learning dialog takes the capture and ends with OK.
    void Train(const QByteArray& capture)
    {
        Answer<CTrainDialog>([this, capture](CTrainDialog& train) {
            // The capture is handed to the fake before the learning dialog is shown. Title and
            // prompt are copied out here because the nested dialog exists just for the length of
            // this call.
            learner.capture = capture;
            train.show();
            trainTitle = train.windowTitle();
            trainPrompt = train.m_strPrompt;
            train.accept();
            return train.result();
        });
        // Comes after the callback is installed: the click returns when the nested dialog has
        // ended, so the callers can check the result right away.
        Click(Dialog::IDC_TRAIN);
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        // Keeps the first line of each message, so that a test can compare it without the lines
        // that may follow.
        for (const PromptBox& box : h.prompts.boxes)
            texts.append(box.text.section('\n', 0, 0));
        return texts;
    }

    // The order matters: members are destroyed from the last to the first, so the dialog goes
    // before the target it points to, and the main window goes last.
    CMainDlgHarness h;
    FakeLearnDriver learner;
    CSignalProbe target;
    Dialog dialog;
    QString trainTitle;
    QString trainPrompt;
};

} // namespace

TEST_F(SignalSetupTest, OpeningShowsTheRoleAndWhatCanBeDone)
{
    // The first two cases have the same slots and differ in the role: an IR Trigger can be trained
    // but gets no Set Code. The third has neither slot nor signal, which leaves Train, Set Code,
    // Clear and Copy disabled.
    const struct {
        const char* role;
        int learnSlot;
        int codeSlot;
        bool empty;
        bool train;
        bool setCode;
    } cases[] = {
        {"Command", kLearnSlot, kCodeSlot, false, true, true},
        {"IR Trigger", kLearnSlot, kCodeSlot, false, true, false},
        {"Command", -1, -1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        CSignalProbe signal;
        if (!c.empty)
            signal.CopyFrom(&target, 0);
        Dialog setup;
        setup.m_pTarget = &signal;
        setup.m_strRole = c.role;
        setup.m_nTrainSlot = c.learnSlot;
        setup.m_nUeiSlot = c.codeSlot;
        setup.show();
        EXPECT_EQ(setup.windowTitle(), QStringLiteral("Set %1").arg(c.role));
        const QString info = setup.findChild<QLabel*>(QString::number(Dialog::IDC_INFO))->text();
        EXPECT_EQ(info,
                  QStringLiteral("A %1 Signal is %2")
                      .arg(c.role, c.empty ? "not defined. The optional description below will be ignored."
                                           : "defined. The optional description below will be used to identify it."));
        auto enabled = [&setup](int id) { return setup.findChild<QPushButton*>(QString::number(id))->isEnabled(); };
        EXPECT_EQ(enabled(Dialog::IDC_TRAIN), c.train);
        EXPECT_EQ(enabled(Dialog::IDC_SET_CODE), c.setCode);
        EXPECT_EQ(enabled(Dialog::IDC_CLEAR), !c.empty);
        EXPECT_EQ(enabled(Dialog::IDC_COPY), !c.empty);
        EXPECT_FALSE(enabled(Dialog::IDC_PASTE)) << "the clipboard is empty";
        setup.reject();
    }
}

// Each training appends what was learned; only Save writes the copy back.
TEST_F(SignalSetupTest, TrainingTwiceAppendsTwoSegments)
{
    Open();
    Train(LongCapture());
    EXPECT_EQ(learner.band, kBand);
    EXPECT_EQ(trainTitle, "Set IR Command");
    EXPECT_EQ(trainPrompt, "Aim the remote at the dongle, then press and hold the key for the Command signal until "
                           "the training buffer is full.");
    Train(LongCapture());
    EXPECT_TRUE(h.prompts.boxes.isEmpty()) << "six marks are not short";

    // The expected signal is built without the dialog: the capture is decoded directly and
    // appended twice to a copy of the target, giving 1 + 2 = 3 segments.
    CSignalProbe learned;
    Learn(learned, LongCapture());
    // Guards the sample: if it fell below the limit, the dialog would ask about it and the check
    // for no message boxes would fail.
    ASSERT_GE(learned.CountPulses(), Dialog::kShortSignalMarks);
    CSignalProbe expected;
    expected.CopyFrom(&target, 0);
    expected.Append(&learned, 0, 1);
    expected.Append(&learned, 0, 1);
    EXPECT_EQ(dialog.m_work.GetSegmentCount(), 3);
    EXPECT_EQ(TimingOf(target), Runs({100, 50, 100, 50, 100, 50, 100, 50, 100, 500})) << "not before Save";

    Click(IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(TimingOf(target), TimingOf(expected));
    EXPECT_EQ(target.GetName(), "Power");
}

// The prompt follows from the type of the learning slot, so the type is changed before the dialog
// opens; the driver stays the same fake. With the IR200L of the other tests the user is told to
// hold the key until the buffer is full.
TEST_F(SignalSetupTest, AnInterfaceThatEndsLearningItselfGetsTheShortPrompt)
{
    theApp.m_aDongleSlots[kLearnSlot].Type = DTYPE_UIRT;
    Open();
    Train(LongCapture());
    EXPECT_EQ(trainPrompt, "Aim the remote at the dongle and press the key for the Command signal once, briefly.");
}

// A signal of fewer than five marks is asked about; only OK keeps it.
TEST_F(SignalSetupTest, AShortSignalIsKeptOnlyWhenConfirmed)
{
    CSignalProbe learned;
    Learn(learned, ShortCapture());
    ASSERT_LT(learned.CountPulses(), Dialog::kShortSignalMarks);
    // Each answer gets a dialog of its own, and neither is saved, so both rounds start from the
    // same one-segment target.
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        h.prompts.boxes.clear();
        h.prompts.answer = answer;
        target.SetName("Power");
        Dialog setup;
        setup.m_pTarget = &target;
        setup.m_strRole = "Command";
        setup.m_nTrainSlot = kLearnSlot;
        setup.show();
        // Taken after show, when the working copy holds the target's signal, so that a declined
        // capture can be shown to leave no trace.
        const QByteArray before = TimingOf(setup.m_work);
        Answer<CTrainDialog>([this](CTrainDialog& train) {
            learner.capture = ShortCapture();
            train.show();
            train.accept();
            return train.result();
        });
        QTest::mouseClick(setup.findChild<QPushButton*>(QString::number(Dialog::IDC_TRAIN)), Qt::LeftButton);
        ASSERT_EQ(h.prompts.boxes.size(), 1);
        EXPECT_TRUE(h.prompts.boxes[0].text.startsWith("The IR signal detected was very short"));
        EXPECT_EQ(h.prompts.boxes[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION);
        // The target's single segment plus the confirmed capture makes 2; when declined it stays
        // at 1.
        EXPECT_EQ(setup.m_work.GetSegmentCount(), answer == IDOK ? 2 : 1);
        if (answer == IDCANCEL) {
            EXPECT_EQ(TimingOf(setup.m_work), before);
        }
        setup.reject();
    }
}

// A paste empties the clipboard unless Ctrl is held, so a second paste appends again only after Ctrl.
TEST_F(SignalSetupTest, PastingTwiceAppendsOnceUnlessCtrlWasHeld)
{
    // Both cases click Paste twice, the second time without Ctrl. In the first the clipboard is
    // empty after one paste and the button disabled, so the second click adds nothing: 1 segment.
    // In the second Ctrl keeps the clipboard for another paste: 2 segments.
    const struct {
        Qt::KeyboardModifiers keys;
        int segments;
        bool clipboardKept;
    } cases[] = {
        {Qt::NoModifier, 1, false},
        {Qt::ControlModifier, 2, true},
    };
    CSignalProbe clip;
    Learn(clip, LongCapture());
    clip.SetName("Vol Up");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        // Filled again for each case, because the round before ends with an empty clipboard.
        h.dlg->SetLearnedSignal(&clip, 0);
        CSignalProbe empty;
        Dialog setup;
        setup.m_pTarget = &empty;
        setup.m_strRole = "Command";
        setup.show();
        auto* paste = setup.findChild<QPushButton*>(QString::number(Dialog::IDC_PASTE));
        ASSERT_TRUE(paste->isEnabled());
        QTest::mouseClick(paste, Qt::LeftButton, c.keys);
        EXPECT_EQ(!h.dlg->GetLearnedSignal()->IsEmpty(0), c.clipboardKept);
        EXPECT_EQ(paste->isEnabled(), c.clipboardKept);
        QTest::mouseClick(paste, Qt::LeftButton);
        EXPECT_EQ(setup.m_work.GetSegmentCount(), c.segments);
        EXPECT_TRUE(h.dlg->GetLearnedSignal()->IsEmpty(0)) << "the second paste was without Ctrl";
        EXPECT_EQ(setup.findChild<QLineEdit*>(QString::number(Dialog::IDC_DESCRIPTION))->text(), "Vol Up")
            << "an empty description takes the clipboard's name";
        QTest::mouseClick(setup.findChild<QPushButton*>(QString::number(IDOK)), Qt::LeftButton);
        EXPECT_EQ(empty.GetName(), "Vol Up");
        EXPECT_EQ(empty.GetSegmentCount(), c.segments);
    }
}

// Copy takes the description as it stands in the edit box, not the name stored in the target, and
// Paste becomes available at once.
TEST_F(SignalSetupTest, CopyPutsTheSignalAndDescriptionOnTheClipboard)
{
    Open();
    Description()->setText("Power toggle");
    Click(Dialog::IDC_COPY);
    const CIRSignal* clip = h.dlg->GetLearnedSignal();
    EXPECT_EQ(TimingOf(*clip), TimingOf(target));
    EXPECT_EQ(clip->GetName(), "Power toggle");
    EXPECT_TRUE(Button(Dialog::IDC_PASTE)->isEnabled());
    EXPECT_EQ(target.GetName(), "Power") << "not before Save";
}

// Whatever was done to the copy, Cancel leaves the button's signal as it was.
TEST_F(SignalSetupTest, CancelLeavesTheTargetAsItWas)
{
    CSignalProbe clip;
    Learn(clip, LongCapture());
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"clear", [this] { Click(Dialog::IDC_CLEAR); }},
        {"train", [this] { Train(LongCapture()); }},
        {"paste", [this] { Click(Dialog::IDC_PASTE); }},
        {"describe", [this] { Description()->setText("Other"); }},
    };
    const QByteArray timing = TimingOf(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clipboard is filled anew each round because the paste case needs it and its click,
        // made without Ctrl, empties it.
        h.dlg->SetLearnedSignal(&clip, 0);
        Open();
        c.act();
        // Makes sure the action did change the copy, or the checks after Cancel would prove
        // nothing. Timing and name are joined so that a change in either counts: "describe" alters
        // just the name, which must therefore reach m_work while it is typed, before any Save.
        EXPECT_NE(TimingOf(dialog.m_work) + dialog.m_work.GetName().toUtf8(), timing + "Power");
        Click(IDCANCEL);
        EXPECT_EQ(dialog.result(), IDCANCEL);
        EXPECT_EQ(TimingOf(target), timing);
        EXPECT_EQ(target.GetName(), "Power");
    }
}

// Saving an empty copy is allowed and empties the target too; a cleared signal is not taken for
// one to be left alone.
TEST_F(SignalSetupTest, ClearEmptiesTheCopyAndSaveWritesIt)
{
    Open();
    Click(Dialog::IDC_CLEAR);
    EXPECT_TRUE(Info().contains("is not defined"));
    EXPECT_FALSE(Button(Dialog::IDC_CLEAR)->isEnabled());
    Click(IDOK);
    EXPECT_TRUE(target.IsEmpty(0));
}

TEST_F(SignalSetupTest, ADescriptionOverThirtyCharactersIsRefused)
{
    // The name is set on the signal itself, so the dialog opens with a description that is already
    // one character too long. OK has to refuse it though nothing was typed, and leave the target
    // unchanged.
    target.SetName(QString(31, 'x'));
    Open();
    Click(IDOK);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(BoxTexts(), QStringList{"Please enter no more than 30 characters."});
    EXPECT_EQ(target.GetName(), QString(31, 'x'));

    // Exactly 30 characters is the longest description accepted, and the same dialog can be saved
    // once it is corrected.
    Description()->setText(QString(30, 'y'));
    Click(IDOK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(target.GetName(), QString(30, 'y'));
}

// A code tested in "Set IR Code" stays in the working copy though that dialog is cancelled; Save keeps it.
TEST_F(SignalSetupTest, ATestedCodeStaysInTheCopyAfterCancel)
{
    // The code dialog finds its types and key names in this table, which is shared by the whole
    // program; the last line of the test empties it again for the tests that follow.
    theApp.LoadTypeCodeTable(CQuilvane2App::kProgramResources);
    CIRDevice device;
    CUserButton* button = AddButton(device, "Power");
    dialog.m_pButton = button;
    Open("Command", kLearnSlot, kCodeSlot);
    Answer<CSetUEICodeDialog>([](CSetUEICodeDialog& code) {
        code.show();
        code.findChild<QComboBox*>(QString::number(CSetUEICodeDialog::IDC_TYPE))->setCurrentText("VCR");
        code.findChild<QComboBox*>(QString::number(CSetUEICodeDialog::IDC_KEY_NAME))->setCurrentText("Play");
        code.findChild<QLineEdit*>(QString::number(CSetUEICodeDialog::IDC_CODE))->setText("81");
        // Test is what puts the code into the setup's working copy. The reject after it ends the
        // nested dialog as cancelled, and the code has to outlast that.
        QTest::mouseClick(code.findChild<QPushButton*>(QString::number(CSetUEICodeDialog::IDC_TEST)), Qt::LeftButton);
        code.reject();
        return code.result();
    });
    Click(Dialog::IDC_SET_CODE);
    EXPECT_TRUE(Info().startsWith("A Command Signal (Code) is defined.")) << Info().toStdString();
    Click(IDOK);
    int type = 0, code = 0, key = 0, repeat = 0;
    ASSERT_TRUE(target.GetUeiCode(&type, &code, &key, &repeat));
    // The code 81 is as typed, while 4 and 20 are the numbers for the names VCR and Play.
    EXPECT_EQ(QList<int>({type, code, key}), QList<int>({4, 81, 20}));
    ParseTypeCodeTable({});
}

TEST_F(SignalSetupTest, TheScopeShowsTheCopyWithTheRoleAndDescription)
{
    // Opened without a learning slot, so the scope has no interface to take a carrier from and
    // shows its default.
    Open("Command", -1);
    Description()->setText("On/Off");
    QString title;
    QString carrier;
    // Capturing by reference is fine here: the callback runs within the click below, while these
    // locals still exist.
    Answer<CScopeDialog>([&](CScopeDialog& scope) {
        scope.show();
        title = scope.m_strName;
        carrier = scope.findChild<CScopeView*>()->Carrier();
        // The scope is given the working copy itself, so it shows edits that have not been saved.
        EXPECT_EQ(scope.m_pSignal, &dialog.m_work);
        scope.reject();
        return scope.result();
    });
    Click(Dialog::IDC_SCOPE);
    // The brackets hold the text just typed, not the target's stored name "Power".
    EXPECT_EQ(title, "Command Signal: [On/Off]");
    EXPECT_EQ(carrier, "38.8 kHz") << "the carrier without a learning interface";
}

TEST_F(SignalSetupTest, TheGuidanceHearsTheDialogOpenAndClose)
{
    // Created before the dialog opens, so that it receives the first notice too. The second number
    // of each pair is 1 for opening and 0 for closing.
    FakePanelHost panelHost;
    Open();
    Click(IDCANCEL);
    EXPECT_EQ(panelHost.guidance, (QList<std::pair<int, int>>{{6, 1}, {6, 0}}));
}

// Once registered, a panel's request to edit an IR signal opens the setup with the panel's slots and band.
TEST_F(SignalSetupTest, ThePanelOpensTheSetupOnceRegistered)
{
    // The registration outlives the test, so the last line takes it back by registering no editor.
    RegisterIrSignalSetup();
    CIRDevice device;
    device.m_nBand = kBand;
    CUserButton* button = AddButton(device, "Power");
    Dialog* opened = nullptr;
    Answer<Dialog>([&](Dialog& setup) {
        opened = &setup;
        // The addresses are compared, not the contents: the setup must work on the button's own
        // signal for Save to reach it.
        EXPECT_EQ(setup.m_pTarget, &button->m_sigCommand);
        EXPECT_EQ(setup.m_strRole, "Command");
        EXPECT_EQ(setup.m_pButton, button);
        EXPECT_EQ(setup.m_nBand, kBand);
        return IDCANCEL;
    });
    device.EditSignal(button, &button->m_sigCommand, "Command");
    // The pointer is merely compared with null, as the dialog it points to may be gone by now.
    EXPECT_NE(opened, nullptr);
    RegisterIrSignalEditor(nullptr);
}
