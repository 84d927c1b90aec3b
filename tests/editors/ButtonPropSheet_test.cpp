// The button property sheet in the running program: opened by "Properties" in Learn Mode, its pages' status
// lines, the action list, following clicked objects, its remembered place, and the time schedule dialog.
#include "ClippedTexts.h"
#include "MainDlgHarness.h"
#include "PanelClicks.h"
#include "app/AppGlobals.h"
#include "app/ClickSink.h"
#include "app/Guidance.h"
#include "app/HotkeyText.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/WindowFrame.h"
#include "editors/ButtonAppearance.h"
#include "editors/ButtonListEditor.h"
#include "editors/ButtonPropSheet.h"
#include "editors/GroupLabelDialog.h"
#include "editors/LabelTextPage.h"
#include "editors/TabbedPropSheet.h"
#include "editors/TimeSchedDialog.h"
#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/ButtonKit.h"
#include "panels/ClickableHandle.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/MainWindowMessages.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/TimeTrigger.h"
#include "panels/UserButton.h"
#include "panels/UserButtonArray.h"
#include "panels/UserButtonView.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

void Click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Steps played one after another from the event loop, each once its condition holds: the sheet and its editors
// run loops of their own, so a step never waits inside another. A script that has not played out within its
// limit fails, naming the step that never came, and closes the menu, dialog or sheet in the way until start
// returns.
class CScript
{
public:
    static constexpr int kLimitMs = 20000;

    void Then(std::function<bool()> ready, std::function<void()> run)
    {
        m_steps.append({std::move(ready), std::move(run)});
    }
    void Then(std::function<void()> run)
    {
        Then([] { return true; }, std::move(run));
    }
    // Plays the steps while start runs (start may run the sheet's loop) and until they are done.
    bool Play(const std::function<void()>& start)
    {
        const QDeadlineTimer deadline(kLimitMs);
        bool bTimedOut = false;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (deadline.hasExpired()) {
                if (!bTimedOut)
                    ADD_FAILURE() << "within " << kLimitMs << " ms, "
                                  << (m_next < m_steps.size() ? "step " + std::to_string(m_next + 1) + " never came"
                                                              : std::string("what the steps started never ended"));
                bTimedOut = true;
                CloseWhatRuns();
                return;
            }
            // A step runs after the poll returns: a step that runs a loop of its own must not stop the polling.
            if (m_next < m_steps.size() && m_steps[m_next].first())
                QTimer::singleShot(0, m_steps[m_next++].second);
        });
        timer.start();
        start();
        const bool done = !bTimedOut && WaitFor([this] { return m_next >= m_steps.size(); });
        // Whatever failed, nothing is left open.
        if (CPropSheetMain* sheet = CPropSheetMain::Active())
            sheet->CloseSheet();
        EXPECT_TRUE(WaitFor([] { return CPropSheetMain::Active() == nullptr; })) << "the sheet stays open";
        return done;
    }

private:
    // The innermost loop first: a menu, then a dialog other than the sheet, then the sheet.
    static void CloseWhatRuns()
    {
        CPropSheetMain* sheet = CPropSheetMain::Active();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        else if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != sheet)
            modal->close();
        else if (sheet)
            sheet->CloseSheet();
    }

    QList<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    qsizetype m_next = 0;
};

CPropSheetPage* PageOf(CPropSheetMain* sheet, PropPage kind)
{
    for (CPropSheetPage* page : sheet->findChildren<CPropSheetPage*>()) {
        if (page->Page() == kind)
            return page;
    }
    return nullptr;
}

// The pages' statuses that end in an ellipsis for want of room ("COMMAND NOT DEFI...").
QStringList CutStatuses(const QWidget& sheet)
{
    QStringList cut;
    for (const QLabel* status : sheet.findChildren<QLabel*>()) {
        if (qobject_cast<CPropSheetPage*>(status->parentWidget()) && status->isVisibleTo(&sheet) &&
            status->fontMetrics().horizontalAdvance(status->text()) > status->contentsRect().width())
            cut << status->text();
    }
    return cut;
}

// Learn Mode on a device "Den" with the buttons "Power" and "Mute", the state group "Input" (TV, HDMI) and the
// button group "Vol" (Up), its panel shown.
class SheetInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterButtonListEditors();
        RegisterButtonPropSheet();
        h.realStore = true;
        ASSERT_TRUE(h.Start());
        device = h.dlg->GetCurrentDevice();
        ASSERT_TRUE(device);
        power = AddButton(*device, "Power");
        mute = AddButton(*device, "Mute");
        mute->SetLayoutRect(RECT{30, 60, 90, 84});
        input = dynamic_cast<CStateGroup*>(
            AddGroup(*device, new CStateGroup, "Input", {120, 10, 220, 120}, {"TV", "HDMI"}));
        vol = AddGroup(*device, new CButtonGroup, "Vol", RECT{120, 130, 220, 200}, {"Up"});
        tv = dynamic_cast<CStateButton*>(AsClickable(input->GetItemAt(0)));
        h.dlg->SelectTab(0);
        h.dlg->SetLearnMode(true);
        ASSERT_TRUE(WaitFor([this] { return device->GetPanel() != nullptr; }));
    }
    void TearDown() override
    {
        h.dlg->SetLearnMode(false);
        SetPropertySheetEditors({});
    }

    // "Properties" from the object's Learn-Mode menu.
    void Properties(CObject* object)
    {
        QWidget parent;
        QMenu* menu = nullptr;
        UINT id = ID_BUTTON_PROPERTIES;
        if (auto* group = dynamic_cast<CStateGroup*>(object)) {
            menu = BuildStateGroupMenu(*group, &parent);
            id = ID_STATEGROUP_PROPERTIES;
        } else if (auto* button = dynamic_cast<CUserButton*>(object)) {
            menu = BuildButtonMenu(*button, &parent);
        } else {
            RunObjectCommand(object, ID_GROUP_PROPERTIES, 0);
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->data().toUInt() == id)
                action->trigger();
        }
    }
    static CPropSheetMain* Sheet() { return CPropSheetMain::Active(); }
    static bool SheetOn(CObject* object) { return Sheet() && Sheet()->GetObject() == object; }

    CScopedDongleSlots dongles;
    CMainDlgHarness h;
    CIRDevice* device = nullptr;
    CUserButton* power = nullptr;
    CUserButton* mute = nullptr;
    CStateGroup* input = nullptr;
    CButtonGroup* vol = nullptr;
    CStateButton* tv = nullptr;
};

} // namespace

// Each kind of object gets its caption and its pages in order; a state button has its tracker and no hold
// action in its list.
TEST_F(SheetInProgram, PagesAndCaptionPerKindOfObject)
{
    const struct {
        const char* name;
        CObject* object;
        QString caption;
        QList<PropPage> pages;
        int actionRows; // -1: no action page
        DWORD help;
    } cases[] = {
        {"button",
         power,
         "Button Properties",
         {PropPage::Label, PropPage::Action, PropPage::Trig, PropPage::Key, PropPage::Time, PropPage::Activator},
         6,
         0x20000 + 126},
        {"state button",
         tv,
         "Button Properties",
         {PropPage::Label, PropPage::Action, PropPage::Track, PropPage::Trig, PropPage::Key, PropPage::Time,
          PropPage::Activator},
         5,
         0x20000 + 126},
        {"button group", vol, "ButtonGroup Properties", {PropPage::Label, PropPage::Activator}, -1, 0x20000 + 638},
        {"state group",
         input,
         "StateGroup Properties",
         {PropPage::Label, PropPage::ShiftDelay, PropPage::QVN, PropPage::QVN, PropPage::Track, PropPage::Track,
          PropPage::Cluster, PropPage::Activator},
         -1,
         0x20000 + 382},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScript script;
        script.Then([&] { return SheetOn(c.object); },
                    [&] {
                        CPropSheetMain* sheet = Sheet();
                        EXPECT_EQ(sheet->windowTitle(), c.caption);
                        QList<PropPage> kinds;
                        for (CPropSheetPage* page : sheet->Pages())
                            kinds.append(page->Page());
                        EXPECT_EQ(kinds, c.pages);
                        auto* combo = sheet->findChild<QComboBox*>(QStringLiteral("1045"));
                        EXPECT_EQ(combo ? combo->count() : -1, c.actionRows);
                        EXPECT_TRUE(g_pActivePropSheet == sheet);
                        // No icon: the label starts at the left edge.
                        EXPECT_EQ(sheet->RefreshIcon(), 0);
                        EXPECT_EQ(sheet->Label()->text().left(1), "[");
                        h.prompts.helpContexts.clear();
                        QApplication::setActiveWindow(sheet);
                        sheet->setFocus();
                        QTest::keyClick(sheet, Qt::Key_F1);
                        EXPECT_EQ(h.prompts.helpContexts, QList<DWORD>{c.help});
                        sheet->CloseSheet();
                    });
        EXPECT_TRUE(script.Play([&] { Properties(c.object); }));
        EXPECT_EQ(g_pActivePropSheet, nullptr);
    }
    // The state group's retitled pages.
    CScript script;
    script.Then([&] { return SheetOn(input); },
                [&] {
                    QStringList titles;
                    for (CPropSheetPage* page : Sheet()->Pages())
                        titles.append(page->title());
                    EXPECT_EQ(titles.mid(2, 4),
                              QStringList({"Command - Shift To Next State", "Command - Shift To Previous State",
                                           "Tracker - Shift To Next State", "Tracker - Shift To Previous State"}));
                    EXPECT_EQ(PageOf(Sheet(), PropPage::Activator)->toolTip(),
                              "Select state buttons that activate this ButtonGroup");
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(input); }));
}

// With the focus in a page the help key opens the page's own topic: its template id, the state shift delay's 122.
TEST_F(SheetInProgram, TheHelpKeyInAPageOpensThePagesTopic)
{
    const struct {
        const char* name;
        CObject* object;
        PropPage page;
        DWORD help;
    } cases[] = {
        {"label", power, PropPage::Label, 0x20000 + 125},
        {"listen trigger", power, PropPage::Trig, 0x20000 + 129},
        {"state shift delay", input, PropPage::ShiftDelay, 0x20000 + 122},
        {"clustering", input, PropPage::Cluster, 0x20000 + 121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScript script;
        script.Then([&] { return SheetOn(c.object); },
                    [&] {
                        CPropSheetPage* page = PageOf(Sheet(), c.page);
                        ASSERT_NE(page, nullptr);
                        auto* set = page->findChild<QPushButton*>();
                        ASSERT_NE(set, nullptr);
                        h.prompts.helpContexts.clear();
                        QApplication::setActiveWindow(Sheet());
                        set->setFocus();
                        QTest::keyClick(set, Qt::Key_F1);
                        EXPECT_EQ(h.prompts.helpContexts, QList<DWORD>{c.help});
                        Sheet()->CloseSheet();
                    });
        EXPECT_TRUE(script.Play([&] { Properties(c.object); }));
    }
}

// Whatever page holds the focus (the sheet opened by keys focuses its first one), the help key finds its section
// in the manual: every page of every kind of object, the action's sub-pages among them.
TEST_F(SheetInProgram, EveryPagesTopicHasItsSectionInTheManual)
{
    QFile file(QStringLiteral(QVN4_FIXTURES_DIR "/../../resources/help/Quilvane2.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(file.readAll());
    for (CObject* object : {static_cast<CObject*>(tv), static_cast<CObject*>(input), static_cast<CObject*>(vol)}) {
        CScript script;
        script.Then([&] { return SheetOn(object); },
                    [&] {
                        for (const CPropSheetPage* page : Sheet()->findChildren<CPropSheetPage*>()) {
                            const QString anchor = QStringLiteral("id=\"context-%1\"").arg(0x20000 + page->HelpTopic());
                            EXPECT_TRUE(manual.contains(anchor)) << "page " << page->GetTemplateId();
                        }
                        Sheet()->CloseSheet();
                    });
        EXPECT_TRUE(script.Play([&] { Properties(object); }));
    }
}

// The status line of each page and whether it shows in the highlight colours.
TEST_F(SheetInProgram, StatusTextAndHighlightFollowTheObject)
{
    const struct {
        const char* name;
        std::function<void()> set;
        PropPage page;
        CObject* object;
        QString text;
        bool highlighted;
    } cases[] = {
        {"label is never highlighted", [] {}, PropPage::Label, power, "Power", false},
        {"no command", [] {}, PropPage::ActionQVN, power, "COMMAND NOT DEFINED", false},
        {"macro", [&] { power->m_macroSteps.Add(mute, 0); }, PropPage::ActionMacro, power, "MACRO DEFINED", true},
        {"run without program", [&] { power->m_nAction = ACTION_RUN; }, PropPage::ActionRun, power, "NOT DEFINED",
         false},
        {"run with program", [&] { power->m_keyAction.m_strProgram = "editor"; }, PropPage::ActionRun, power,
         " RUN DEFINED", true},
        {"keyboard part of another action", [] {}, PropPage::ActionKeybd, power, "NOT DEFINED", false},
        {"keyboard program only", [&] { power->m_nAction = ACTION_KEYBOARD; }, PropPage::ActionKeybd, power,
         "NOT COMPLETE", true},
        {"keyboard complete", [&] { power->m_keyAction.m_adwKeys = {0x41}; }, PropPage::ActionKeybd, power, " DEFINED",
         true},
        {"no time trigger", [] {}, PropPage::Time, power, "NOT DEFINED", false},
        {"time trigger disabled", [&] { power->m_timeTrigger.m_dwFlags = 0x40; }, PropPage::Time, power,
         "DEFINED BUT DISABLED", true},
        {"time trigger armed", [&] { power->m_timeTrigger.m_dwFlags = TT_ENABLED | 0x40; }, PropPage::Time, power,
         "DEFINED AND ENABLED", true},
        {"key trigger", [&] { power->m_dwKeyTrigger = HOTKEY_CTRL | (0x3B << 16); }, PropPage::Key, power,
         FormatHotkeyText(HOTKEY_CTRL | (0x3B << 16)), true},
        {"no activators", [] {}, PropPage::Activator, vol, "NOT DEFINED", false},
        {"activators", [&] { vol->GetActivators()->Add(tv, 0); }, PropPage::Activator, vol, "DEFINED", true},
        {"no shift delay", [] {}, PropPage::ShiftDelay, input, "NOT DEFINED", false},
        {"shift delay", [&] { input->m_tsDeviceWait = 5; }, PropPage::ShiftDelay, input, "DEFINED", true},
        {"no tracker", [] {}, PropPage::Track, tv, "NOT DEFINED", false},
        {"no listen trigger", [] {}, PropPage::Trig, power, "NOT DEFINED", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        const PAGE_STATUS status = PageStatus(c.page, c.object);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.highlighted, c.highlighted);
    }
    // The colours on the sheet: the armed time trigger highlighted, the label page not.
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] {
                    CPropSheetPage* time = PageOf(Sheet(), PropPage::Time);
                    auto* status = time->findChild<QLabel*>(QStringLiteral("1144"));
                    ASSERT_TRUE(status);
                    EXPECT_EQ(status->text(), "DEFINED AND ENABLED");
                    EXPECT_TRUE(status->autoFillBackground());
                    EXPECT_EQ(status->palette().color(QPalette::Window), time->palette().color(QPalette::Highlight));
                    EXPECT_EQ(status->palette().color(QPalette::WindowText),
                              time->palette().color(QPalette::HighlightedText));
                    auto* label = PageOf(Sheet(), PropPage::Label)->findChild<QLabel*>(QStringLiteral("1139"));
                    ASSERT_TRUE(label);
                    EXPECT_FALSE(label->autoFillBackground());
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
}

// Choosing an action in the list changes the button at once, without any Set or OK, and shows its sub-page.
TEST_F(SheetInProgram, ActionListWritesTheActionAtOnce)
{
    power->m_nAction = ACTION_SEND;
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] {
                    auto* combo = Sheet()->findChild<QComboBox*>(QStringLiteral("1045"));
                    ASSERT_TRUE(combo);
                    EXPECT_EQ(combo->currentText(), "Send Command");
                    // Down twice: past "Send Command w/Hold" to "Execute Macro".
                    QTest::keyClick(combo, Qt::Key_Down);
                    QTest::keyClick(combo, Qt::Key_Down);
                    EXPECT_EQ(power->m_nAction, ACTION_MACRO);
                    auto* action = qobject_cast<CPropSheetAction*>(PageOf(Sheet(), PropPage::Action));
                    ASSERT_TRUE(action && action->ShownSubPage());
                    EXPECT_EQ(action->ShownSubPage()->Page(), PropPage::ActionMacro);
                    EXPECT_EQ(action->ShownSubPage()->m_strStatus, "MACRO NOT DEFINED");
                    QTest::keyClick(combo, Qt::Key_Down);
                    EXPECT_EQ(power->m_nAction, ACTION_RUN);
                    EXPECT_EQ(action->ShownSubPage()->Page(), PropPage::ActionRun);
                    QTest::keyClick(combo, Qt::Key_Up);
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
    EXPECT_EQ(power->m_nAction, ACTION_MACRO);
}

// A state button that carries the hold action has no row for it: the list selects nothing and the button keeps
// its action (no row -1 is written into it).
TEST_F(SheetInProgram, ActionOutsideTheListIsLeftUnchanged)
{
    tv->m_nAction = ACTION_SEND_HOLD;
    CScript script;
    script.Then([&] { return SheetOn(tv); },
                [&] {
                    auto* combo = Sheet()->findChild<QComboBox*>(QStringLiteral("1045"));
                    ASSERT_TRUE(combo);
                    EXPECT_EQ(combo->currentIndex(), -1);
                    EXPECT_EQ(tv->m_nAction, ACTION_SEND_HOLD);
                    auto* action = qobject_cast<CPropSheetAction*>(PageOf(Sheet(), PropPage::Action));
                    ASSERT_TRUE(action && action->ShownSubPage());
                    EXPECT_EQ(action->ShownSubPage()->Page(), PropPage::ActionQVN);
                    // A page refresh (after any Set) leaves it alone too.
                    action->RefreshPage();
                    EXPECT_EQ(tv->m_nAction, ACTION_SEND_HOLD);
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(tv); }));
    EXPECT_EQ(tv->m_nAction, ACTION_SEND_HOLD);
}

// A click on another object turns the sheet to it at the place it was left; "Properties" on the object shown
// closes it for good; leaving Learn Mode forgets the place.
TEST_F(SheetInProgram, FollowsClicksReopensInPlaceAndToggles)
{
    QPoint placed;
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] {
                    Sheet()->move(QPoint(300, 200));
                    placed = Sheet()->frameGeometry().topLeft();
                    Mouse(ButtonViewOn(*device, [&](const CUserButton& b) { return &b == mute; }), QPoint(5, 5));
                });
    script.Then([&] { return SheetOn(mute); },
                [&] {
                    EXPECT_EQ(Sheet()->frameGeometry().topLeft(), placed);
                    // Clicking the object does not run its action while the sheet is open: it picks it.
                    Mouse(GroupViewOn(*device, vol), QPoint(3, 3));
                });
    script.Then([&] { return SheetOn(vol); },
                [&] {
                    EXPECT_EQ(Sheet()->Pages().size(), 2);
                    EXPECT_EQ(Sheet()->frameGeometry().topLeft(), placed);
                    Properties(vol);
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
    // Closed by its own "Properties", and nothing reopens it.
    QTest::qWait(50);
    EXPECT_EQ(Sheet(), nullptr);
    EXPECT_EQ(g_pActivePropSheet, nullptr);
    EXPECT_NE(h.dlg->m_rcPropSheet.right, 0);
    h.dlg->SetLearnMode(false);
    EXPECT_EQ(h.dlg->m_rcPropSheet.right, 0);
}

// Closing the sheet while a page's list editor waits for panel clicks ends the editor first; meanwhile the
// sheet is disabled as one modal edit.
TEST_F(SheetInProgram, ClosingTheSheetEndsAWaitingEditor)
{
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] { Click(PageOf(Sheet(), PropPage::Activator)->findChild<QPushButton*>(QStringLiteral("1119"))); });
    script.Then([&] { return g_pClickSink != nullptr; },
                [&] {
                    EXPECT_EQ(g_bModalEditActive, 1);
                    EXPECT_FALSE(Sheet()->isEnabled());
                    // Leaving Learn Mode closes the sheet.
                    h.dlg->SetLearnMode(false);
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
    EXPECT_EQ(g_pClickSink, nullptr);
    EXPECT_EQ(g_bModalEditActive, 0);
    EXPECT_EQ(Sheet(), nullptr);
}

// The time page follows a schedule changed elsewhere (the timer event schedule) without a click.
TEST_F(SheetInProgram, TimePageFollowsScheduleChanges)
{
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] {
                    EXPECT_EQ(PageOf(Sheet(), PropPage::Time)->m_strStatus, "NOT DEFINED");
                    power->m_timeTrigger.m_dwFlags = 0x20 | 0x02;
                    h.dlg->OnMessage(UM_SCHEDULE_CHANGED, 0, 0);
                    EXPECT_EQ(PageOf(Sheet(), PropPage::Time)->m_strStatus, "DEFINED BUT DISABLED");
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
}

// The time page's Set runs the schedule dialog over the sheet; its answer shows on the page at once.
TEST_F(SheetInProgram, TimePageSetRunsTheScheduleDialog)
{
    int asked = 0;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* schedule = dynamic_cast<CTimeSchedDialog*>(&dialog);
        EXPECT_NE(schedule, nullptr);
        if (!schedule)
            return IDCANCEL;
        ++asked;
        schedule->show();
        for (const int id : {CTimeSchedDialog::IDC_MON, CTimeSchedDialog::IDC_ENABLE}) {
            auto* choice = schedule->findChild<QAbstractButton*>(QString::number(id));
            EXPECT_TRUE(choice && choice->isEnabled());
            if (choice)
                choice->click();
        }
        schedule->accept();
        return schedule->result();
    };
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] { Click(PageOf(Sheet(), PropPage::Time)->findChild<QPushButton*>(QStringLiteral("1128"))); });
    script.Then([&] { return asked == 1 && g_bModalEditActive == 0; },
                [&] {
                    EXPECT_TRUE(power->m_timeTrigger.m_dwFlags & TT_ENABLED);
                    EXPECT_EQ(PageOf(Sheet(), PropPage::Time)->m_strStatus.toStdString(), "DEFINED AND ENABLED");
                    EXPECT_TRUE(Sheet()->isEnabled());
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
}

// The Appearance page's Set runs the object's appearance editor over the sheet: the "Button Appearance" sheet
// for a button, "ButtonGroup Appearance" for a group; a label typed there and kept by OK shows on the page.
TEST_F(SheetInProgram, AppearancePageSetRunsTheAppearanceEditors)
{
    RegisterAppearanceEditors();
    const struct {
        const char* name;
        CObject* object;
        QString caption;
    } cases[] = {{"button", power, "Button Appearance"}, {"group", vol, "ButtonGroup Appearance"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QStringLiteral("New ") + c.name;
        QStringList captions;
        h.prompts.answerDialog = [&](QDialog& dialog) {
            dialog.show();
            captions << dialog.windowTitle();
            if (auto* sheet = dynamic_cast<CTabbedPropSheet*>(&dialog)) {
                sheet->GetCurrentPage()
                    ->findChild<QPlainTextEdit*>(QString::number(CTabPropButtonLabelText::IDC_LABEL))
                    ->setPlainText(typed);
                sheet->OnCommand(IDOK, 0);
            } else {
                dialog.findChild<QLineEdit*>(QString::number(CTabLabel::IDC_LABEL))->setText(typed);
                dialog.accept();
            }
            return dialog.result();
        };
        CScript script;
        script.Then([&] { return SheetOn(c.object); },
                    [&] { Click(PageOf(Sheet(), PropPage::Label)->findChild<QPushButton*>(QStringLiteral("1125"))); });
        script.Then([&] { return captions.size() == 1 && Sheet() && Sheet()->isEnabled(); },
                    [&] {
                        EXPECT_EQ(PageOf(Sheet(), PropPage::Label)->m_strStatus, typed);
                        Sheet()->CloseSheet();
                    });
        EXPECT_TRUE(script.Play([&] { Properties(c.object); }));
        EXPECT_EQ(captions, QStringList({c.caption}));
    }
    SetAppearanceEditors({});
}

// The sheet chosen from a button's own menu, as the user does it with the mouse, and closed with Escape: the
// command runs once the menu has returned, so the menu, deleted as it closes, is not in use while the sheet
// runs; the button's highlight is back afterwards.
TEST_F(SheetInProgram, MenuOpensTheSheetAfterItsOwnEndAndEscapeClosesIt)
{
    CUserButtonView* view = ButtonViewOn(*device, [&](const CUserButton& b) { return &b == power; });
    ASSERT_TRUE(view);
    bool bMenuReturned = false;
    CScript script;
    script.Then([&] { return view->ContextMenu() && view->ContextMenu()->isVisible(); },
                [&] {
                    QMenu* menu = view->ContextMenu();
                    QAction* properties = menu->actions().value(0);
                    ASSERT_EQ(properties->text(), "Button Properties...");
                    QObject::connect(properties, &QAction::triggered, [&] { bMenuReturned = true; });
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(properties).center());
                });
    script.Then([&] { return SheetOn(power); },
                [&] {
                    EXPECT_TRUE(bMenuReturned) << "the sheet runs inside the menu's own handler";
                    EXPECT_TRUE(power->m_bHighlight);
                    QApplication::setActiveWindow(Sheet());
                    QTest::keyClick(Sheet(), Qt::Key_Escape);
                });
    EXPECT_TRUE(script.Play([&] { QTest::mouseClick(view, Qt::RightButton); }));
    EXPECT_EQ(g_pActivePropSheet, nullptr);
    EXPECT_FALSE(power->m_bHighlight);
}

// "Show References" is offered exactly while a sheet shows an object; a right-click on the device tab closes
// the sheet before the tab's menu opens.
TEST_F(SheetInProgram, ShowReferencesFollowsTheSheetAndTheTabMenuClosesIt)
{
    QAction* references = FindCommand(h.dlg->GetWindow(), ID_SHOW_REFERENCES);
    ASSERT_TRUE(references);
    EXPECT_FALSE(references->isEnabled());
    QTabBar* tabs = h.Tabs()->tabBar();
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] {
                    EXPECT_TRUE(references->isEnabled());
                    QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(tabs->currentIndex()).center());
                });
    script.Then([&] { return Sheet() == nullptr; },
                [&] {
                    EXPECT_FALSE(references->isEnabled());
                    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                        menu->close();
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
    EXPECT_FALSE(references->isEnabled());
}

// Pasting group properties turns an open sheet on the group, or on a button inside it, to the same object anew,
// which shows the pasted values.
TEST_F(SheetInProgram, PastingGroupPropertiesTurnsTheSheet)
{
    CButtonGroup* source = AddGroup(*device, new CButtonGroup, "Bass", RECT{230, 130, 300, 200}, {"Down"});
    h.prompts.answer = IDYES;
    for (CObject* shown : {static_cast<CObject*>(vol), vol->GetItemAt(0)}) {
        SCOPED_TRACE(AsClickable(shown)->GetName(0).toStdString());
        bool bClosed = false;
        CScript script;
        script.Then([&] { return SheetOn(shown); },
                    [&] {
                        QObject::connect(Sheet(), &QObject::destroyed, [&] { bClosed = true; });
                        PanelHost().SetCopiedButton(source);
                        QMenu* menu = GroupViewOn(*device, vol)->OpenContextMenu(QPoint(), false);
                        for (QAction* action : menu->actions()) {
                            if (action->text() == "Paste ButtonGroup Properties")
                                action->trigger();
                        }
                        menu->hide();
                    });
        script.Then([&] { return bClosed && SheetOn(shown); },
                    [&] {
                        EXPECT_EQ(vol->m_strLabel, "Bass");
                        EXPECT_EQ(PageOf(Sheet(), PropPage::Label)->m_strStatus, AsClickable(shown)->GetName(0));
                        Sheet()->CloseSheet();
                    });
        EXPECT_TRUE(script.Play([&] { Properties(shown); }));
        vol->m_strLabel = QStringLiteral("Vol");
    }
}

namespace
{

// The balloon and what it points at, as the tips see them; every tip points somewhere.
struct CBalloonSite : IGuidanceSite {
    struct Balloon : IGuidanceBalloon {
        explicit Balloon(bool& showing) : m_showing(showing) {}
        void Show(const QString&, QPoint, QWidget*) override { m_showing = true; }
        void Hide(int) override { m_showing = false; }
        bool WasClicked() override { return false; }
        bool HasWindow() const override { return m_showing; }
        bool& m_showing;
    };
    std::unique_ptr<IGuidanceBalloon> CreateBalloon() override { return std::make_unique<Balloon>(showing); }
    bool IsLearnMode() const override { return true; }
    void StartTimer(UINT, int) override { ++timers; }
    void StopTimer(UINT) override {}
    std::optional<GuidanceAnchor> TipAnchor(int) override { return GuidanceAnchor{}; }
    bool HasButtonKit() const override { return true; }
    QWidget* MainWindow() const override { return nullptr; }

    bool showing = false;
    int timers = 0;
};

} // namespace

// A tip showing when the sheet opens is hidden; closing the sheet hides nothing and lets the tips go on.
TEST_F(SheetInProgram, OpeningTheSheetHidesTheTip)
{
    auto owned = std::make_unique<CBalloonSite>();
    CBalloonSite& site = *owned;
    h.dlg->SetGuidanceSite(std::move(owned));
    h.dlg->SetGuidance(true);
    const auto tick = [&] { h.dlg->OnGuidanceEvent(GUIDE_TICK, int(TIMER_GUIDANCE)); };
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] {
                    EXPECT_FALSE(site.showing);
                    tick();
                    ASSERT_TRUE(site.showing);
                    site.timers = 0;
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] {
        tick();
        ASSERT_TRUE(site.showing);
        Properties(power);
    }));
    EXPECT_TRUE(site.showing);
    EXPECT_GT(site.timers, 0);
    h.dlg->SetGuidance(false);
}

// Activating the sheet, as a click on it does, hides a tip that shows.
TEST_F(SheetInProgram, ActivatingTheSheetHidesTheTip)
{
    auto owned = std::make_unique<CBalloonSite>();
    CBalloonSite& site = *owned;
    h.dlg->SetGuidanceSite(std::move(owned));
    h.dlg->SetGuidance(true);
    QWidget* main = h.dlg->GetWindow();
    CScript script;
    script.Then([&] { return SheetOn(power) && main->isActiveWindow(); },
                [&] {
                    h.dlg->OnGuidanceEvent(GUIDE_TICK, int(TIMER_GUIDANCE));
                    ASSERT_TRUE(site.showing);
                    Sheet()->activateWindow();
                });
    script.Then([&] { return Sheet()->isActiveWindow(); },
                [&] {
                    EXPECT_FALSE(site.showing);
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
    h.dlg->SetGuidance(false);
}

// The tip about dragging from the kit waits while a sheet is open and shows once it has closed.
TEST_F(SheetInProgram, TheKitTipWaitsWhileASheetIsOpen)
{
    ASSERT_TRUE(h.dlg->GetButtonKit());
    constexpr int kKitTip = 6;
    h.dlg->SetGuidance(true);
    g_dwGuidanceDone = kGuidanceAllLearned & ~(1u << (kKitTip - 1));
    // The program's windows taking turns may pause the tips; the main window's activation resumes them.
    const auto tick = [&] {
        if (h.dlg->Guidance()->Step() == 0)
            h.dlg->OnGuidanceEvent(GUIDE_WINDOW, 2);
        h.dlg->OnGuidanceEvent(GUIDE_TICK, int(TIMER_GUIDANCE));
    };
    const auto showing = [&] { return h.dlg->Guidance()->Balloon()->HasWindow(); };
    CScript script;
    script.Then([&] { return SheetOn(power); },
                [&] {
                    for (int i = 0; i < 3; ++i) {
                        tick();
                        EXPECT_FALSE(showing()) << "tick " << i;
                    }
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(power); }));
    for (int i = 0; i < 3 && !showing(); ++i)
        tick();
    EXPECT_TRUE(showing());
    EXPECT_EQ(h.dlg->Guidance()->Shown(), kKitTip);
    h.dlg->SetGuidance(false);
    g_dwGuidanceDone = 0;
}

// Whatever the sheet shows, it keeps its size while it is open and opens again at that size, also for another
// kind of object, clear of the main window.
TEST_F(SheetInProgram, TheSheetKeepsItsSizeAndStaysClearOfTheMainWindow)
{
    CPinnedFont font;
    const QString longName = QStringLiteral("Power of the living room projector and its screen");
    // Room for the sheet beside the main window on the small screen of the tests.
    h.dlg->GetWindow()->move(0, 0);
    if (CButtonKit* kit = h.dlg->GetButtonKit())
        kit->move(0, WindowFrame(*h.dlg->GetWindow()).bottom() + 1);
    QSize opened;
    const auto clearOfMain = [&] {
        const QRect main = WindowFrame(*h.dlg->GetWindow());
        EXPECT_FALSE(WindowFrame(*Sheet()).intersects(main))
            << ::testing::PrintToString(WindowFrame(*Sheet())) << " over " << ::testing::PrintToString(main) << " kit "
            << ::testing::PrintToString(WindowFrame(*h.dlg->GetButtonKit())) << " screen "
            << ::testing::PrintToString(h.dlg->GetWindow()->screen()->availableGeometry());
    };
    for (const QString& label : {QStringLiteral("Power"), longName}) {
        SCOPED_TRACE(label.toStdString());
        power->m_strLabel = label;
        CScript script;
        script.Then([&] { return SheetOn(power) && Sheet()->isVisible(); },
                    [&] {
                        if (opened.isEmpty())
                            opened = Sheet()->size();
                        EXPECT_EQ(Sheet()->size(), opened) << "opened again";
                        clearOfMain();
                        power->m_strLabel = label == longName ? QStringLiteral("Power") : longName;
                        power->m_nAction = ACTION_RUN;
                        Sheet()->SetEditing(0);
                        for (CPropSheetPage* page : Sheet()->Pages())
                            page->RefreshPage();
                    });
        script.Then([&] {
            QCoreApplication::processEvents();
            EXPECT_EQ(Sheet()->size(), opened) << "while it shows other texts";
            clearOfMain();
            Sheet()->CloseSheet();
        });
        EXPECT_TRUE(script.Play([&] { Properties(power); }));
    }
    power->m_strLabel = QStringLiteral("Power");
    CScript script;
    script.Then([&] { return SheetOn(input) && Sheet()->isVisible(); },
                [&] {
                    EXPECT_EQ(Sheet()->width(), opened.width()) << "a state group's sheet";
                    clearOfMain();
                    Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(input); }));
}

// Every way an object goes while a sheet shows it, or something inside it, closes the sheet; a sheet on
// another object stays with it.
enum class Shown { Power, Up, Vol, Input, Tv, Lamp };
enum class Removal { DeleteDevice, DeleteGroup, ConvertStateGroup };
struct SHEET_DELETE_CASE {
    const char* name;
    Shown shown;
    Removal removal;
    bool stays;
};

// Runs the action on each event of the type to the objects it is installed on.
class CEventWatch : public QObject
{
public:
    CEventWatch(QEvent::Type type, std::function<void()> action) : m_type(type), m_action(std::move(action)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_action();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_action;
};

class SheetOnDeletedObject : public SheetInProgram, public ::testing::WithParamInterface<SHEET_DELETE_CASE>
{
protected:
    void SetUp() override
    {
        SheetInProgram::SetUp();
        // A second device, "Hall", with the button "Lamp".
        FindCommand(h.dlg->GetWindow(), ID_DEVICE_INSERT_EMPTY)->trigger();
        hall = h.dlg->GetCurrentDevice();
        ASSERT_NE(hall, device);
        lamp = AddButton(*hall, "Lamp");
        h.dlg->SelectTabOf(power);
        h.prompts.answer = IDYES;
    }
    CObject* ObjectOf(Shown shown) const
    {
        const std::array<CObject*, 6> objects{power, vol->GetItemAt(0), vol, input, tv, lamp};
        return objects.at(size_t(shown));
    }
    void Remove(Removal removal)
    {
        QWidget parent;
        switch (removal) {
        case Removal::DeleteDevice:
            h.dlg->SelectTabOf(power);
            FindCommand(h.dlg->GetWindow(), ID_DEVICE_DELETE)->trigger();
            break;
        case Removal::DeleteGroup:
            Trigger(GroupViewOn(*device, vol)->OpenContextMenu(QPoint(), false), "Delete ButtonGroup");
            break;
        case Removal::ConvertStateGroup:
            Trigger(BuildStateGroupMenu(*input, &parent), "Convert to ButtonGroup");
            break;
        }
    }
    static void Trigger(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        menu->hide();
    }

    CIRDevice* hall = nullptr;
    CUserButton* lamp = nullptr;
};

TEST_P(SheetOnDeletedObject, ClosesTheSheetOrKeepsItOnALiveObject)
{
    const SHEET_DELETE_CASE& c = GetParam();
    CObject* shown = ObjectOf(c.shown);
    const LPARAM handle = ClickableHandle(AsClickable(shown));
    // An object that the removal takes: the device's button, the group, the state group.
    const std::array<CObject*, 3> taken{power, vol, input};
    const LPARAM takenHandle = ClickableHandle(AsClickable(taken.at(size_t(c.removal))));
    // A group's removal closes the sheet first: what the sheet does as it closes (its place kept, its editors
    // ended) sees the object it shows whole. (A device's deletion leaves it to the sheet's deletion listener.)
    bool bClosedOnAWholeObject = false;
    CEventWatch closing(QEvent::Hide, [&] {
        bClosedOnAWholeObject = ClickableFromHandle(takenHandle) && device->Contains(taken.at(size_t(c.removal)));
    });
    CScript script;
    script.Then([&] { return SheetOn(shown); },
                [&] {
                    Sheet()->installEventFilter(&closing);
                    Remove(c.removal);
                });
    script.Then([&] { return !ClickableFromHandle(takenHandle) && (c.stays ? SheetOn(shown) : Sheet() == nullptr); },
                [&] {
                    EXPECT_EQ(ClickableFromHandle(handle) != nullptr, c.stays);
                    EXPECT_EQ(g_pActivePropSheet != nullptr, c.stays);
                    EXPECT_TRUE(c.stays || c.removal == Removal::DeleteDevice || bClosedOnAWholeObject)
                        << "the sheet closed as the object went";
                    if (Sheet())
                        Sheet()->CloseSheet();
                });
    EXPECT_TRUE(script.Play([&] { Properties(shown); }));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SheetOnDeletedObject,
    ::testing::Values(SHEET_DELETE_CASE{"DeviceWithTheSheetOnItsButton", Shown::Power, Removal::DeleteDevice, false},
                      SHEET_DELETE_CASE{"DeviceWithTheSheetInsideAGroup", Shown::Up, Removal::DeleteDevice, false},
                      SHEET_DELETE_CASE{"DeviceWithTheSheetOnAnotherDevice", Shown::Lamp, Removal::DeleteDevice, true},
                      SHEET_DELETE_CASE{"GroupWithTheSheetOnIt", Shown::Vol, Removal::DeleteGroup, false},
                      SHEET_DELETE_CASE{"GroupWithTheSheetOnItsButton", Shown::Up, Removal::DeleteGroup, false},
                      SHEET_DELETE_CASE{"GroupWithTheSheetElsewhere", Shown::Power, Removal::DeleteGroup, true},
                      SHEET_DELETE_CASE{"ConversionWithTheSheetOnIt", Shown::Input, Removal::ConvertStateGroup, false},
                      SHEET_DELETE_CASE{"ConversionWithTheSheetOnAState", Shown::Tv, Removal::ConvertStateGroup,
                                        false}),
    [](const ::testing::TestParamInfo<SHEET_DELETE_CASE>& info) { return std::string(info.param.name); });

// The flag word from the dialog's choices.
TEST(TimeSchedule, FlagWordPacking)
{
    const struct {
        DWORD days;
        bool enable, random, oneWeek;
        DWORD flags;
    } cases[] = {
        {0x20 | 0x02, false, false, true, 0x2000 | 0x20 | 0x02},
        {0x20 | 0x02, true, false, true, 0x8000 | 0x2000 | 0x20 | 0x02},
        {0x40 | 0x01, false, true, false, 0x4000 | 0x41},
        {0x7F, true, true, true, 0xE07F},
        {0, true, true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackScheduleFlags(c.days, c.enable, c.random, c.oneWeek), c.flags) << std::hex << c.flags;
}

// Unticking every day disables "Enable" and OK stores no schedule; a trigger never set starts at the clock's time;
// Cancel changes nothing.
TEST(TimeSchedule, DialogReadsAndWritesTheTrigger)
{
    CTimeTrigger trigger;
    trigger.m_dwFlags = TT_ENABLED | TT_RANDOM | 0x08;
    trigger.m_tTimeOfDay = QDateTime(QDate(2026, 3, 4), QTime(7, 45, 10)).toSecsSinceEpoch();
    {
        CTimeSchedDialog dialog;
        dialog.m_pTrigger = &trigger;
        dialog.show();
        auto* enable = dialog.findChild<QCheckBox*>(QString::number(CTimeSchedDialog::IDC_ENABLE));
        EXPECT_TRUE(enable->isEnabled() && enable->isChecked());
        EXPECT_EQ(dialog.findChild<QTimeEdit*>(QString::number(CTimeSchedDialog::IDC_TIME))->time(), QTime(7, 45, 10));
        Click(dialog.findChild<QPushButton*>(QString::number(CTimeSchedDialog::IDC_WED)));
        EXPECT_FALSE(enable->isEnabled());
        dialog.reject();
        EXPECT_EQ(trigger.m_dwFlags, TT_ENABLED | TT_RANDOM | 0x08);
    }
    {
        CTimeSchedDialog dialog;
        dialog.m_pTrigger = &trigger;
        dialog.show();
        Click(dialog.findChild<QPushButton*>(QString::number(CTimeSchedDialog::IDC_WED)));
        Click(dialog.findChild<QPushButton*>(QString::number(IDOK)));
        EXPECT_EQ(dialog.result(), IDOK);
        EXPECT_EQ(trigger.m_dwFlags, 0u);
        EXPECT_FALSE(trigger.IsDefined());
    }
    CTimeTrigger never;
    const QTime before = QTime::currentTime().addSecs(-1);
    CTimeSchedDialog dialog;
    dialog.m_pTrigger = &never;
    dialog.show();
    const QTime after = QTime::currentTime().addSecs(1);
    const QTime shown = dialog.findChild<QTimeEdit*>(QString::number(CTimeSchedDialog::IDC_TIME))->time();
    // Around midnight the clock may wrap; otherwise the picker lies between the two readings.
    if (before < after) {
        EXPECT_GE(shown, before);
        EXPECT_LE(shown, after);
    }
}

// The sheet of each kind of object shows its title and texts whole at the pinned font, its own statuses among
// them (a button without a command: "COMMAND NOT DEFINED").
TEST_F(SheetInProgram, EveryTextOfTheSheetShowsWhole)
{
    CPinnedFont font;
    for (CObject* object : {static_cast<CObject*>(power), static_cast<CObject*>(vol), static_cast<CObject*>(input)}) {
        QStringList clipped;
        QString title;
        CScript script;
        script.Then([&] { return SheetOn(object) && Sheet()->isVisible(); },
                    [&] {
                        title = Sheet()->windowTitle();
                        clipped = ClippedTexts(*Sheet()) + CutStatuses(*Sheet());
                        Sheet()->CloseSheet();
                    });
        EXPECT_TRUE(script.Play([&] { Properties(object); }));
        EXPECT_FALSE(title.isEmpty());
        EXPECT_EQ(clipped, QStringList()) << title.toStdString();
    }
}

// A page laid out at its least width still shows the sheet's own words whole: the page of a command that is
// not defined, as deep in the action's frame as it stands on the sheet.
TEST_F(SheetInProgram, APageAtItsLeastWidthShowsItsOwnStatusWhole)
{
    CPinnedFont font;
    QWidget least;
    auto* layout = new QVBoxLayout(&least);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new CPropSheetPage(PropPage::ActionQVN, power, nullptr, 0, &least));
    least.show();
    layout->activate();
    EXPECT_EQ(PageStatus(PropPage::ActionQVN, power).text, "COMMAND NOT DEFINED");
    EXPECT_EQ(CutStatuses(least), QStringList());
}
