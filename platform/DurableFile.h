#pragma once
// Replacing a file's contents so that a crash or power cut at any moment leaves either the old file or the
// new one, whole, on the disk.
#include <QByteArray>
#include <QString>

// Writes bytes to a temporary file beside path ("<name>.saving-XXXXXX", with the file's permissions), flushes
// it to the disk, renames it over path and flushes the folder, so that the rename itself is on the disk too. A
// link is written through to its target. On failure path is untouched, no temporary file is left, and error
// (when given) says why.
// The file a write of path replaces: a link's target (the link stays), else path itself.
QString DurableTarget(const QString& path);

bool WriteFileDurably(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes the temporary files that writes of the files in folder whose names match the wildcard left behind
// when the process was killed between the temporary file's creation and its rename: "<name>.saving-XXXXXX",
// plain files of this user. Only for a caller that knows that no write of those files runs
// meanwhile (it holds the program's one-instance lock, or the file's own lock). The number removed.
int RemoveLeftoverTemporaries(const QString& folder, const QString& nameWildcard);

// The steps of a write at which a test may end the process (the hook runs after the step).
enum class DurableStep { Created, Written, Flushed };
// For tests: a function run at each step of every write; null for none.
void SetDurableWriteHook(void (*hook)(DurableStep step));
