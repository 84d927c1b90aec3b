#pragma once
// Opening a program or document the way the desktop's "open" does: a program starts as a process of its
// own with its argument list (never through a shell); anything else goes to the desktop's opener.
#include <QString>

// program: a path (absolute, or relative to directory), a program name found on PATH, a document or a
// URL. arguments: split like a command line; given only to programs. directory: the working directory of
// a program; may be empty. FALSE when nothing could be started.
bool OpenProgram(const QString& program, const QString& arguments, const QString& directory);
