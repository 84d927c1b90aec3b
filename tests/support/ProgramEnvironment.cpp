#include "support/ProgramEnvironment.h"

#include <QFile>

QProcessEnvironment ProgramEnvironmentIn(const QDir& folder)
{
    // The session's runtime folder must be the user's alone, or Qt refuses it.
    const QString run = folder.filePath("run");
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QVN4_REGISTRY", folder.filePath("registry.ini"));
    env.insert("QVN4_DATA", folder.filePath("data"));
    env.insert("XDG_DATA_HOME", folder.filePath("home"));
    env.insert("XDG_RUNTIME_DIR", run);
    return env;
}
