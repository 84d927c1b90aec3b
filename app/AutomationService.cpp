#include "app/AutomationService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{

// The bus splits Exec as a shell would, so the path goes in single quotes (a quote inside ends the quoted
// part, adds an escaped quote and starts a new one). The file itself is a key file, which takes a backslash
// and line breaks only as escapes.
QString QuotedForExec(const QString& path)
{
    QString quoted = path;
    quoted.replace('\'', QStringLiteral("'\\''"));
    quoted = '\'' + quoted + '\'';
    quoted.replace('\\', QStringLiteral("\\\\"));
    quoted.replace('\n', QStringLiteral("\\n"));
    quoted.replace('\r', QStringLiteral("\\r"));
    return quoted;
}

} // namespace

QString AutomationServiceFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/dbus-1/services/%1.service").arg(QLatin1String(kAutomationBusName));
}

bool RegisterAutomationService(const QString& programPath)
{
    const QString file = AutomationServiceFile();
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QString text =
        QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %3\n")
            .arg(QLatin1String(kAutomationBusName), QuotedForExec(programPath), QLatin1String(kAutomationSwitch));
    out.write(text.toUtf8());
    return out.commit();
}

bool UnregisterAutomationService()
{
    const QString file = AutomationServiceFile();
    return QFile::remove(file) || !QFile::exists(file);
}
