#pragma once
// A save of the program's files cut short by a kill, as a crash or kill -9 leaves it.
#include "platform/DurableFile.h"

#include <QList>
#include <QString>

// Every point of a save at which a kill leaves its temporary file; the last is right before the rename.
inline const QList<DurableStep> kEverySaveStep{DurableStep::Created, DurableStep::Written, DurableStep::Flushed};

// Writes path durably in a child process that is killed right after the step; whether it died there.
bool KilledWhileSaving(const QString& path, DurableStep step);
