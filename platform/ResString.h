#pragma once
#include "platform/WinTypes.h"

#include <QString>

// The string-table text of id with suffix appended, at most 299 characters in all (a suffix that does not
// fit is cut). An id without an entry gives "String(<id>)?". Returns a copy, so callers on any thread
// keep their text.
QString LoadResString(UINT id, const QString& suffix = {});
// Whether the string table has a text of that id.
bool HasResString(UINT id);
