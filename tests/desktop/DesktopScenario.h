#pragma once
// A new user's desktop for one test: an X server with a window manager (openbox unless the scenario names
// another), a session bus and a folder of the test's own,
// the real program started (and started again) in them, and steps that wait for what the user would see.
// A step that does not come true saves a screenshot into the tests' output folder and fails the test.
#include "ProgramRun.h"
#include "XDesktop.h"
#include "support/PrivateSessionBus.h"

#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class DesktopScenario : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual QString WindowManagerName() const { return CXDesktop::kOpenbox; }
    virtual const char* ScreenSize() const { return CXDesktop::kLargeScreen; }

    // Starts the program and waits for its main window.
    bool StartProgram();
    // Closes the main window as the window manager's close box does and waits for the end.
    bool ExitProgram();

    // Waits for the condition; when it does not come, saves a screenshot named after the step and fails.
    bool Step(const QString& name, const std::function<bool()>& condition);
    // Waits for a viewable window whose title contains the text.
    std::optional<XClientWindow> WaitForWindow(const QString& titlePart);
    bool WaitForWindowGone(const QString& titlePart);

    // The main window: the program's name alone as title, a normal window (the start's wait box is a dialog).
    std::optional<XClientWindow> MainWindow() const;
    std::optional<XClientWindow> WaitForMainWindow();
    // Learn Mode by its key, with the button kit beside the window.
    std::optional<XClientWindow> EnterLearnMode();

    // Checks the window system's placement of a dialog: fully on the screen, clear of the windows named.
    void ExpectPlacedClear(const XClientWindow& dialog, const QList<XClientWindow>& others) const;

    // Inside the main window's client area the spot where a button is dropped; in a menu its first item.
    static constexpr QPoint kDropSpot{120, 120};
    static constexpr QPoint kFirstMenuItem{30, 10};
    QPoint OnMain(QPoint spot) const { return MainWindow()->client.topLeft() + spot; }
    // The middle of the kit's plain button, which the kit lays out in dialog units at every window size.
    static QPoint KitButton(const XClientWindow& kit);
    // Drags the kit's plain button onto the panel, in Learn Mode.
    bool DropKitButton(const XClientWindow& kit, QPoint spot = kDropSpot);
    // A dialog of a menu, by the menu's and the item's keys.
    std::optional<XClientWindow> OpenFromMenu(const char* menu, const char* item, const QString& title);
    // A key, then the window that comes up with the keyboard.
    std::optional<XClientWindow> KeyOpens(const char* key, const QString& title);
    // A right-click and a click on an item of the menu it opened.
    bool ChooseMenuItem(QPoint rightClickAt, QPoint item);
    // A new user's way to a button's property sheet, in Learn Mode: a button dragged from the kit onto the panel,
    // a right-click on it and its first item, "Button Properties...".
    std::optional<XClientWindow> PropertySheetOfAKitButton(const XClientWindow& kit);

    std::unique_ptr<CXDesktop> m_desktop;
    std::unique_ptr<CPrivateSessionBus> m_bus;
    std::unique_ptr<CProgramRun> m_program;
    QTemporaryDir m_dir;
    // Added to the program's environment at each start.
    QMap<QString, QString> m_programVariables;

    // Learn Mode on or off through the File menu's item, as the window manager keeps Alt+Space.
    bool LearnModeFromFileMenu();

    static constexpr const char* kMainTitle = "Quilvane";
    static constexpr const char* kKitTitle = "Button Kit";

private:
    int m_step = 0;
};

// A scenario run under each window manager the program is tested with (kEveryWindowManager).
class AnyWindowManager : public DesktopScenario, public ::testing::WithParamInterface<const char*>
{
protected:
    QString WindowManagerName() const override { return GetParam(); }
};
#define INSTANTIATE_UNDER_EVERY_WINDOW_MANAGER(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(CXDesktop::kOpenbox, CXDesktop::kIceWM, CXDesktop::kXfwm4),    \
                             [](const ::testing::TestParamInfo<const char*>& info) { return info.param; })
