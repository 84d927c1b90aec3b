#pragma once
// The program started by a test in a folder of the test's own: its settings file, data folder, home (XDG data)
// and private runtime folder there, the rest of the environment as this process has it, drawn offscreen.
#include <QDir>
#include <QProcessEnvironment>

QProcessEnvironment ProgramEnvironmentIn(const QDir& folder);
