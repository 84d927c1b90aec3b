#pragma once
// Replacing a file's contents so that a crash or power cut at any moment leaves either the old file or the
// new one, whole, on the disk.
#include <QByteArray>
#include <QString>

// Writes bytes to a temporary file beside path, flushes it to the disk, renames it over path and flushes the
// folder, so that the rename itself is on the disk too. On failure path is untouched, no temporary file is
// left, and error (when given) says why.
bool WriteFileDurably(const QString& path, const QByteArray& bytes, QString* error = nullptr);
