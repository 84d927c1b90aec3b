/*
 * Tests two answers worked out from the command line: why no window system can be had, and which
 * text an information switch prints. MissingDisplayReason is handed its arguments, a lookup of
 * environment variables and a probe of X displays, so the table needs neither the real environment
 * nor a running server.
 */
#include "app/CommandLine.h"

#include "support/QtPrinters.h"

#include <QMap>
#include <gtest/gtest.h>

struct DisplayCase {
    const char* what;
    // A variable left out of the map reads as an empty string, which counts as not set.
    QMap<QString, QString> environment;
    QStringList arguments; // after the program's path
    QString reason;        // empty: a window system can be had
};

// Which window system Qt would try, and whether it can be reached, is settled before Qt aborts on it. The
// X server at ":0" answers, the one at ":9" does not.
TEST(CommandLine, MissingDisplay)
{
    // With no platform named, both Wayland and X are considered and the reason joins both
    // failures. With xcb named only DISPLAY counts, even if WAYLAND_DISPLAY is set.
    const DisplayCase cases[] = {
        {"nothing set", {}, {}, "WAYLAND_DISPLAY is not set and DISPLAY is not set"},
        {"an X display that answers", {{"DISPLAY", ":0"}}, {}, ""},
        {"an X display that does not answer",
         {{"DISPLAY", ":9"}},
         {},
         "WAYLAND_DISPLAY is not set and cannot connect to X display \":9\""},
        {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, ""},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
        {"X11 asked for without a display",
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         "DISPLAY is not set"},
        {"a list, its second entry at hand", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, {}, ""},
        {"an entry with options",
         {{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":9"}},
         {},
         "cannot connect to X display \":9\""},
        {"-platform outranks the environment", {{"QT_QPA_PLATFORM", "xcb"}}, {"-platform", "offscreen"}, ""},
        {"-display outranks DISPLAY",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}},
         {"-display", ":9"},
         "cannot connect to X display \":9\""},
        {"-platform as the last argument names nothing", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform"}, ""},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto environment = [&c](const char* name) { return c.environment.value(QString::fromLatin1(name)); };
        const auto answers = [](const QString& display) { return display == ":0"; };
        // The program's path comes first, as in argv, so a case's switches start at index 1.
        EXPECT_EQ(MissingDisplayReason(QStringList("Quilvane2") + c.arguments, environment, answers), c.reason);
    }
}

TEST(CommandLine, HelpNamesEverySwitchAndVersionTheProgramsVersion)
{
    const QString help = InfoSwitchText("--help");
    for (const char* named : {"/regserver", "/unregserver", "/pickcfg", "auto", "--help", "-h", "--version",
                              "-platform", "QVN4_REGISTRY", "QVN4_DATA", "QT_QPA_PLATFORM", "SIGINT", "Exit status"})
        EXPECT_TRUE(help.contains(QLatin1String(named))) << named;
    EXPECT_EQ(InfoSwitchText("-h"), help);
    EXPECT_EQ(InfoSwitchText("--version"), "Quilvane2 7.0.7\n");
    // Switches match exactly: case and the number of dashes count. Even /pickcfg, which the help
    // names, yields an empty text because it asks for no information.
    for (const char* other : {"", "/help", "-help", "--HELP", "auto", "/pickcfg"})
        EXPECT_EQ(InfoSwitchText(other), "") << other;
}
