#pragma once
// What the program settles from its command line before any window exists: the answers to --help and
// --version, and whether the window system it would use can be reached (Qt aborts the process when it
// cannot connect to a display).
#include <QString>
#include <QStringList>
#include <functional>

// The text that "--help" ("-h") or "--version" prints, wherever it stands; empty for any other argument.
QString InfoSwitchText(const QString& argument);

// Whether the first argument is "/regserver" or "/unregserver" (in any case), which only write or remove a
// file and need no display.
bool IsServiceFileSwitch(const QString& argument);

// The environment as the probe reads it: a variable's value, empty when it is not set.
using EnvironmentLookup = std::function<QString(const char* name)>;
// Whether an X display of that name accepts a connection.
using DisplayProbe = std::function<bool(const QString& display)>;

// Why no window system of those Qt would try (a -platform argument, else QT_QPA_PLATFORM, else Wayland and
// X11) can be had; empty when one can. Platforms without a display (offscreen, minimal, vnc...) always can.
QString MissingDisplayReason(const QStringList& arguments, const EnvironmentLookup& environment,
                             const DisplayProbe& canConnect);
// The same with the process's environment and a real connection attempt.
QString MissingDisplayReason(const QStringList& arguments);
