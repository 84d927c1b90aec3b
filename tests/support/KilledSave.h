#pragma once
// A save of the program's files cut short by a kill, as a crash or kill -9 leaves it.
#include "platform/DurableFile.h"

#include <QList>
#include <QString>

// Where the kill comes: after a step of the write, or as the finished file is renamed into place (through a
// stand-in of the C library's rename, which passes every other call through).
enum class SaveKill { AfterCreate, AfterWrite, AfterFlush, AtRename };
inline const QList<SaveKill> kEverySaveKill{SaveKill::AfterCreate, SaveKill::AfterWrite, SaveKill::AfterFlush,
                                            SaveKill::AtRename};

// Writes path durably in a child process that is killed at that point; whether it died there.
bool KilledWhileSaving(const QString& path, SaveKill at);
