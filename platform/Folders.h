#pragma once
// Where the program and its data live. Names in the program's own form ("\\Quilvane.cfg",
// "\\DeviceSets\\TV.cfgx") are joined to a folder with '/'.
#include <QString>
#include <optional>

// The folder of the running program.
QString ProgramFolder();
// The common data folder: $QVN4_DATA when set, else the per-user application-data folder; created when
// missing. Empty when neither can be had (the caller then falls back to the program folder).
QString CommonDataFolder();
// folder + name, where name is in the program's own backslash form; the result uses '/'.
QString JoinPath(const QString& folder, const QString& name);
// The user's private runtime folder for sockets and locks: $XDG_RUNTIME_DIR when it is a folder of this user
// that nobody else may enter, else "quilvane2-<uid>" in the temporary folder, made with mode 0700 and
// refused when it is not this user's private folder. Empty when neither can be had.
QString UserRuntimeFolder();
// The name of a file inside folder in the program's own form ("\\sub\\name.cfg"), after resolving links and
// "..". None when the file resolves outside folder. A file that does not exist yet is judged by the nearest
// folder above it that does.
std::optional<QString> NameInsideFolder(const QString& folder, const QString& path);
