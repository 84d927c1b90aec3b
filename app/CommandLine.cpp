/*
 * Answers what can be settled before a window exists. InfoSwitchText and IsServiceFileSwitch
 * classify one argument each, while MissingDisplayReason works out which platforms would be tried
 * and whether one of them can be reached. Its full form takes the environment and the X probe as
 * functions and touches neither itself; the short form supplies the real ones.
 */
#include "app/CommandLine.h"

#include "app/AboutDlg.h"

#include <X11/Xlib.h>

namespace
{

const QString kHelp = QStringLiteral(
    "Usage: Quilvane2 [switch]\n"
    "\n"
    "Quilvane2 turns this computer into a programmable remote control. Without a switch it starts with its\n"
    "configuration file.\n"
    "\n"
    "Switches (the first argument, in any case):\n"
    "  /regserver     install the D-Bus session service file of Quilvane2.App, then end\n"
    "  /unregserver   remove that service file, then end\n"
    "  /automation    the start of the bus for a program that calls Quilvane2.App: the window stays\n"
    "                 hidden, and the program ends with its last such program\n"
    "  /pickcfg       choose the configuration file (*.cfg in the data folder) before the start\n"
    "  auto           a start with the desktop session: the program ends at once unless its options\n"
    "                 allow such starts (Option bit 0x100)\n"
    "  -h, --help     show this text and end\n"
    "  --version      show the program's version and end\n"
    "\n"
    "Qt's own options are taken as well, such as -platform NAME and -display DISPLAY.\n"
    "\n"
    "Environment:\n"
    "  QVN4_REGISTRY    the settings file, else $XDG_CONFIG_HOME/Norv/Quilvane2.ini\n"
    "  QVN4_DATA        the data folder, else $XDG_DATA_HOME/Quilvane2\n"
    "  QT_QPA_PLATFORM  offscreen runs the program without a display\n"
    "\n"
    "Ctrl+C (SIGINT), SIGTERM and SIGHUP close any open box, save and end the program in order.\n"
    "Exit status: 0 after an ordinary end, 1 when the start failed (no display, settings that cannot be\n"
    "read or written, a damaged configuration file) or the service file could not be written or removed.\n");

} // namespace

bool IsServiceFileSwitch(const QString& argument)
{
    const QString switchName = argument.toLower();
    return switchName == QLatin1String("/regserver") || switchName == QLatin1String("/unregserver");
}

namespace
{

// The platform names of a list such as "wayland;xcb" or "xcb:option=1".
QStringList PlatformNames(const QString& list)
{
    // Options after the colon are dropped and case is folded: "xcb:option=1;;Wayland" gives "xcb"
    // and "wayland". An empty string gives an empty list, which makes the caller use its defaults.
    QStringList names;
    for (const QString& entry : list.split(';', Qt::SkipEmptyParts))
        names.append(entry.section(':', 0, 0).trimmed().toLower());
    return names;
}

} // namespace

QString InfoSwitchText(const QString& argument)
{
    // Compared exactly, unlike the service file switches: "--HELP" gets the empty answer.
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
        return kHelp;
    if (argument == QLatin1String("--version"))
        return QStringLiteral("Quilvane2 ") + ProgramVersion() + '\n';
    return {};
}

QString MissingDisplayReason(const QStringList& arguments, const EnvironmentLookup& environment,
                             const DisplayProbe& canConnect)
{
    QString platforms = environment("QT_QPA_PLATFORM");
    QString display = environment("DISPLAY");
    // Starts behind the program's name and ends before the last argument, since an option there
    // has no value to read. Arguments override the environment, and of a repeated option the last
    // one counts.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-platform"))
            platforms = arguments[i + 1];
        else if (arguments[i] == QLatin1String("-display"))
            display = arguments[i + 1];
    }
    QStringList names = PlatformNames(platforms);
    if (names.isEmpty())
        names = {QStringLiteral("wayland"), QStringLiteral("xcb")};
    // One reachable platform ends the search with an empty result, whatever reasons came before
    // it. The reasons are joined only when all names failed: with neither variable set, the
    // defaults give "WAYLAND_DISPLAY is not set and DISPLAY is not set".
    QStringList reasons;
    for (const QString& name : names) {
        // The prefix also takes in variants such as "wayland-egl". Only the variable is checked
        // here; no connection is attempted.
        if (name.startsWith(QLatin1String("wayland"))) {
            if (!environment("WAYLAND_DISPLAY").isEmpty())
                return {};
            reasons.append(QStringLiteral("WAYLAND_DISPLAY is not set"));
        } else if (name == QLatin1String("xcb")) {
            // An empty name is caught before the probe, because XOpenDisplay would fall back to
            // the DISPLAY variable for a null name and the message would have no display to show.
            if (display.isEmpty()) {
                reasons.append(QStringLiteral("DISPLAY is not set"));
            } else if (canConnect(display)) {
                return {};
            } else {
                reasons.append(QStringLiteral("cannot connect to X display \"%1\"").arg(display));
            }
        } else {
            return {}; // offscreen, minimal, vnc, a frame buffer: no display needed
        }
    }
    return reasons.join(QStringLiteral(" and "));
}

QString MissingDisplayReason(const QStringList& arguments)
{
    return MissingDisplayReason(
        arguments, [](const char* name) { return qEnvironmentVariable(name); },
        [](const QString& display) {
            // The connection serves only as a test and is closed at once; null means the server
            // could not be reached.
            Display* connection = XOpenDisplay(display.toLocal8Bit().constData());
            if (connection)
                XCloseDisplay(connection);
            return connection != nullptr;
        });
}
