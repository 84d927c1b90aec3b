#pragma once
// Where the program and its data live. Names in the program's own form ("\\Quilvane.cfg",
// "\\DeviceSets\\TV.cfgx") are joined to a folder with '/'.
#include <QString>

// The folder of the running program.
QString ProgramFolder();
// The common data folder: $QVN4_DATA when set, else the per-user application-data folder; created when
// missing. Empty when neither can be had (the caller then falls back to the program folder).
QString CommonDataFolder();
// folder + name, where name is in the program's own backslash form; the result uses '/'.
QString JoinPath(const QString& folder, const QString& name);
