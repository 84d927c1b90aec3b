// The list editors and the click prompt in the running program: opened as the property sheet opens them, filled by
// mouse clicks on the panel's buttons and groups while the main window stays usable.
#include "MainDlgHarness.h"
#include "PanelClicks.h"
#include "app/AppGlobals.h"
#include "app/ClickSink.h"
#include "app/ConfigurationStore.h"
#include "editors/ButtonListEditor.h"
#include "editors/DragList.h"
#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/ButtonKit.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonArray.h"
#include "panels/UserButtonView.h"
#include "platform/WindowMessages.h"

#include "panels/PanelHost.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Learn Mode on a device "Den" with the buttons "Power" and "Mute", the state groups "Input" (TV, HDMI) and "Mode"
// (Day, Night) and the button group "Vol" (Up), its panel shown.
class ListsInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests open editors through DoCommand and PanelHost().EditButtonList, so the
        // registration has to come before any of them.
        RegisterButtonListEditors();
        h.realStore = true;
        // A fatal failure in SetUp keeps the test body from running, so the tests use the device
        // and its items without checking them again.
        ASSERT_TRUE(h.Start());
        device = h.dlg->GetCurrentDevice();
        ASSERT_TRUE(device);
        power = AddButton(*device, "Power");
        mute = AddButton(*device, "Mute");
        // Keeps Mute, which ends at x = 90, clear of the groups, which start at x = 120.
        mute->SetLayoutRect(RECT{30, 60, 90, 84});
        input = dynamic_cast<CStateGroup*>(
            AddGroup(*device, new CStateGroup, "Input", {120, 10, 220, 120}, {"TV", "HDMI"}));
        mode = dynamic_cast<CStateGroup*>(
            AddGroup(*device, new CStateGroup, "Mode", {240, 10, 340, 120}, {"Day", "Night"}));
        vol = AddGroup(*device, new CButtonGroup, "Vol", RECT{120, 130, 220, 200}, {"Up"});
        h.dlg->SelectTab(0); // the panel again, with the new items
        h.dlg->SetLearnMode(true);
        // Learn Mode shows the panel again.
        ASSERT_TRUE(WaitFor([this] { return device->GetPanel() != nullptr; }));
    }
    void TearDown() override { h.dlg->SetLearnMode(false); }

    // Matches the button's own label, so a button inside a group is found as "Up" or "Night", not
    // as "Vol-Up" or "Mode-Night". A group's label gives null, and Click relies on that.
    CUserButtonView* View(const QString& label) const
    {
        return ButtonViewOn(*device, [&label](const CUserButton& button) { return button.m_strLabel == label; });
    }
    CButtonGroupView* GroupView(CButtonGroup* group) const { return GroupViewOn(*device, group); }
    // A click on a button, or on a group's own area near its top (its first half).
    void Click(const QString& label) const
    {
        // Buttons are tried before groups, so a label shared by both would click the button. A
        // label that matches neither clicks nothing and reports nothing, so a misspelt one shows
        // up only in the later expectations.
        if (CUserButtonView* view = View(label)) {
            Mouse(view, QPoint(5, 5));
            return;
        }
        for (CButtonGroup* group : {static_cast<CButtonGroup*>(input), static_cast<CButtonGroup*>(mode), vol}) {
            // The point (3, 3) lies in the group's first half, which is why a click on "Input" is
            // expected in the macro with CLICKCODE_PREV.
            if (group->m_strLabel == label)
                Mouse(GroupView(group), QPoint(3, 3));
        }
    }
    // Returns the first visible editor, or null when none is open. Hidden ones are passed over, so
    // an editor that has closed but still exists is not mistaken for the current one.
    static CButtonEditorDialog* OpenEditor()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* editor = qobject_cast<CButtonEditorDialog*>(window); editor && editor->isVisible())
                return editor;
        }
        return nullptr;
    }
    // The journal's count runs on through a test, so each case notes it beforehand and compares
    // the difference.
    int Beeps() const { return int(h.journal.count("beep")); }
    // Plays the user; whatever failed, no editor or prompt is left waiting.
    static void Finally(const std::function<void()>& user)
    {
        // A failed ASSERT inside the callback returns from that callback alone, so the clean-up
        // below still runs. Without it the call that opened the dialog would go on waiting for its
        // end.
        user();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(window);
                dialog && dialog->isVisible() && dynamic_cast<CQuilvaneSETDialog*>(dialog))
                dialog->reject();
        }
    }

    // Declared before the harness, so the slots are set up before it and outlive it.
    CScopedDongleSlots dongles;
    CMainDlgHarness h;
    // Plain pointers filled in by SetUp; the tests never delete what they point to.
    CIRDevice* device = nullptr;
    CUserButton* power = nullptr;
    CUserButton* mute = nullptr;
    CStateGroup* input = nullptr;
    CStateGroup* mode = nullptr;
    CButtonGroup* vol = nullptr;
};

} // namespace

// Each editor opens as the property sheet's pages open it, takes the clicks its kind takes (a refusal beeps) and saves
// them.
TEST_F(ListsInProgram, EachEditorTakesClickedObjects)
{
    // Each row opens one editor, clicks the labels in order and counts the refused ones. The list
    // is fetched through a function after the editor has closed, so the row compares what was
    // really saved.
    const struct {
        const char* name;
        std::function<void()> open;
        QStringList clicks;
        int refused;
        std::function<CUserButtonArray&()> list;
        std::function<QList<std::pair<QString, int>>()> expected;
    } cases[] = {
        {"macro of a button",
         [&] { power->DoCommand(ID_EDIT_MACRO, 0); },
         {"Mute", "Input", "Vol", "Up", "HDMI"},
         1,
         [&]() -> CUserButtonArray& { return power->m_macroSteps; },
         [] {
             // Five clicks leave four steps: the button group "Vol" is the refused one, while the
             // state group "Input" is taken as a shift. Buttons inside groups are reported with
             // the group's name in front.
             return QList<std::pair<QString, int>>{
                 {"Mute", 0}, {"Input", CLICKCODE_PREV}, {"Vol-Up", 0}, {"Input-HDMI", 0}};
         }},
        {"activators of a button",
         [&] { PanelHost().EditButtonList(ButtonListEdit::Activators, power, &power->m_activators); },
         {"Mute", "TV", "Input", "Night"},
         2,
         [&]() -> CUserButtonArray& { return power->m_activators; },
         [] {
             // Only states can be activators here: the plain button "Mute" and the group "Input"
             // itself are refused.
             return QList<std::pair<QString, int>>{{"Input-TV", 0}, {"Mode-Night", 0}};
         }},
        {"activators of a state group",
         [&] { PanelHost().EditButtonList(ButtonListEdit::Activators, input, input->GetActivators()); },
         {"TV", "Day"},
         1,
         [&]() -> CUserButtonArray& { return *input->GetActivators(); },
         [] {
             // "TV" is refused because it belongs to "Input", the group being edited; "Day" comes
             // from another state group and is kept.
             return QList<std::pair<QString, int>>{{"Mode-Day", 0}};
         }},
        {"cluster of a state group",
         [&] { PanelHost().EditButtonList(ButtonListEdit::Cluster, input, &input->m_aClusters); },
         {"Vol", "Mute", "Mode"},
         2,
         [&]() -> CUserButtonArray& { return input->m_aClusters; },
         [] {
             // Of the three clicks only the other state group is taken; the button group and the
             // plain button each beep.
             return QList<std::pair<QString, int>>{{"Mode", 0}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int beeps = Beeps();
        bool played = false;
        // Runs inside the event loop of the open editor and ends by pressing OK, which lets
        // c.open() return.
        auto play = [&] {
            played = true;
            CButtonEditorDialog* editor = OpenEditor();
            ASSERT_TRUE(editor);
            // The main window stays usable: nothing modal blocks the panel.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_TRUE(h.dlg->GetWindow()->isEnabled());
            EXPECT_EQ(g_pClickSink, static_cast<CQuilvaneSETDialog*>(editor));
            EXPECT_FALSE(h.dlg->GetButtonKit()->isEnabled()) << "no kit drops while clicks are taken";
            EXPECT_TRUE(WaitFor([this] { return h.dlg->m_strStatus == "Learn Mode / Button Selection"; }));
            for (const QString& label : c.clicks)
                Click(label);
            // The dialogs' child widgets are looked up by object name, which is their command id
            // written in decimal.
            editor->findChild<QPushButton*>(QString::number(IDOK))->click();
        };
        // Queued before the editor opens, because c.open() returns only after the editor has
        // closed; the clicks have to come from the loop it runs.
        QTimer::singleShot(0, h.dlg->GetWindow(), [&] { Finally(play); });
        c.open();
        // Catches an open() that came back without running an event loop, in which case no click
        // would have been played.
        ASSERT_TRUE(played);
        EXPECT_EQ(Beeps() - beeps, c.refused);
        EXPECT_EQ(g_pClickSink, nullptr);
        EXPECT_TRUE(h.dlg->GetButtonKit()->isEnabled());
        // Name and click code are collected in list order, so the comparison also fails if the
        // steps were saved in a different order.
        QList<std::pair<QString, int>> saved;
        const CUserButtonArray& list = c.list();
        for (int i = 0; i < list.GetSize(); ++i)
            saved.append({AsClickable(list.GetAt(i))->GetName(0), list.GetCodeAt(i)});
        EXPECT_EQ(saved, c.expected());
    }
}

// "Insert Delay" asks for the time and appends a new delay step of the configuration; a zero delay adds nothing.
TEST_F(ListsInProgram, TheMacroEditorInsertsDelaySteps)
{
    // Days, hours, minutes and seconds, in the order of the ids below. The answer reads this list
    // by reference, so changing it changes what the next delay dialog is given.
    QStringList typed{"0", "0", "0", "0"};
    h.prompts.answerDialog = [&typed](QDialog& dialog) {
        const int ids[] = {CClickDelayTimeDialog::IDC_DAYS, CClickDelayTimeDialog::IDC_HOURS,
                           CClickDelayTimeDialog::IDC_MINUTES, CClickDelayTimeDialog::IDC_SECONDS};
        for (int i = 0; i < 4; ++i)
            dialog.findChild<QLineEdit*>(QString::number(ids[i]))->setText(typed[i]);
        dialog.accept();
        return dialog.result();
    };
    QTimer::singleShot(0, h.dlg->GetWindow(), [&] {
        Finally([&] {
            CButtonEditorDialog* editor = OpenEditor();
            ASSERT_TRUE(editor);
            QPushButton* insert =
                editor->findChild<QPushButton*>(QString::number(CButtonEditorDialog::IDC_INSERT_DELAY));
            insert->click();
            EXPECT_EQ(editor->List()->RowCount(), 0) << "a delay of nothing";
            // One day, two hours, three minutes and four seconds: 86400 + 7200 + 180 + 4 = 93784
            // seconds, the delay expected below.
            typed = {"1", "2", "3", "4"};
            insert->click();
            Click("Mute");
            editor->findChild<QPushButton*>(QString::number(IDOK))->click();
        });
    });
    power->DoCommand(ID_EDIT_MACRO, 0);
    // Two steps, the second delay and then "Mute"; the zero delay left none. It is an ASSERT
    // because the lines below read both entries.
    ASSERT_EQ(power->m_macroSteps.GetSize(), 2);
    auto* step = dynamic_cast<CClickDelayUserButton*>(power->m_macroSteps.GetAt(0));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->GetDelay(), 93784);
    EXPECT_TRUE(h.dlg->GetConfigurationStore()->GetClickDelayButtons().contains(step));
    // The clicked button is stored as the same object, unlike the delay, for which a step of its
    // own was created.
    EXPECT_EQ(power->m_macroSteps.GetAt(1), mute);
}

// The prompt of the automation interface: a group is refused with a beep and the prompt keeps waiting; a button
// ends it. Cancel, and the sink finished from outside (a property sheet closing), end it without one.
TEST_F(ListsInProgram, TheClickPromptWaitsForAButton)
{
    // How a case ends: by its last click, by the Cancel button, or by CancelMainClickSink called
    // from outside the prompt.
    enum PromptEnd { Clicked, Cancel, Finished };
    const struct {
        const char* name;
        QStringList clicks;
        PromptEnd end;
        // WaitForClickedObject is expected to give 0 with an object after a click, and 1 without
        // one when the prompt ended otherwise.
        int result;
        const char* clicked;
        int refused;
    } cases[] = {
        {"groups, then a button", {"Vol", "Input", "Mute"}, Clicked, 0, "Mute", 2},
        {"a state", {"Night"}, Clicked, 0, "Mode-Night", 0},
        {"cancelled", {"Vol"}, Cancel, 1, "", 1},
        {"finished from outside", {}, Finished, 1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int beeps = Beeps();
        // As with the editors, the user is queued first, since WaitForClickedObject blocks until
        // the prompt ends.
        QTimer::singleShot(0, h.dlg->GetWindow(), [&] {
            Finally([&] {
                QWidget* prompt = nullptr;
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (qobject_cast<CGetClickDialog*>(window) && window->isVisible())
                        prompt = window;
                }
                ASSERT_TRUE(prompt);
                EXPECT_EQ(prompt->findChild<QLabel*>(QString::number(CGetClickDialog::IDC_PROMPT))->text(), "Link?");
                for (const QString& label : c.clicks) {
                    Click(label);
                    // The last click of a Clicked case ends the prompt, so visibility is checked
                    // only after the earlier ones: after "Vol" and "Input", not after "Mute".
                    // Labels are compared, not positions, so a case must not repeat its last label
                    // earlier.
                    if (label != c.clicks.last() || c.end != Clicked)
                        EXPECT_TRUE(prompt->isVisible()) << "still waiting after " << label.toStdString();
                }
                if (c.end == Cancel)
                    prompt->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
                if (c.end == Finished)
                    EXPECT_TRUE(CancelMainClickSink());
            });
        });
        CQuilvaneButton* clicked = nullptr;
        EXPECT_EQ(WaitForClickedObject(clicked, "Link?"), c.result);
        // A null object is turned into an empty name, which matches the "" of the cases that end
        // without a click.
        EXPECT_EQ(clicked ? clicked->GetName(0) : QString(), QString::fromUtf8(c.clicked));
        EXPECT_EQ(Beeps() - beeps, c.refused);
        EXPECT_EQ(g_pClickSink, nullptr);
    }
}
