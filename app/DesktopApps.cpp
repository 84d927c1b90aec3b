/*
 * Finds types, applications and launch commands by reading the desktop's own data files. DataDirs
 * and ConfigDirs give the folders in order of precedence, and ReadGroup parses both the
 * mimeapps.list files and the .desktop files for the lookups. The results chain: a file name gives
 * a type, the type a .desktop file, ReadDesktopEntry its fields, and ExpandDesktopExec the
 * arguments whose first one ExecutableOfArguments checks. ResolveDesktopLink uses the last three
 * steps to turn a launcher into a program path. The functions share no state, so they need no
 * setup and can be called in any order.
 */
#include "app/DesktopApps.h"

#include "platform/WinError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace
{

// A variable that is set but empty counts as unset, as the XDG base directory rules ask.
QString EnvOr(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// Empty parts are dropped, so "/a::/b" gives two folders. An empty one would later turn into
// "/applications" at the root.
QStringList SplitDirs(const QString& value)
{
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString ConfigHome()
{
    return EnvOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
}

// The data folders in order of precedence, the user's first.
QStringList DataDirs()
{
    QStringList dirs{EnvOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs += SplitDirs(EnvOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")));
    return dirs;
}

QStringList ConfigDirs()
{
    QStringList dirs{ConfigHome()};
    dirs += SplitDirs(EnvOr("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")));
    return dirs;
}

// The mimeapps.list files in order of precedence: per folder the desktop's own list before the common one.
QStringList MimeAppsLists()
{
    // For a desktop value of "ubuntu:GNOME" each folder is asked for ubuntu-mimeapps.list,
    // gnome-mimeapps.list and mimeapps.list, in that order.
    QStringList desktops;
    for (const QString& desktop : SplitDirs(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
        desktops.append(desktop.toLower() + QStringLiteral("-mimeapps.list"));
    desktops.append(QStringLiteral("mimeapps.list"));
    QStringList folders = ConfigDirs();
    for (const QString& dir : DataDirs())
        folders.append(dir + QStringLiteral("/applications"));
    QStringList lists;
    for (const QString& folder : std::as_const(folders))
        for (const QString& name : std::as_const(desktops))
            lists.append(folder + QLatin1Char('/') + name);
    return lists;
}

// The value escapes of desktop entries.
QString Unescape(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case ';':
            out += QStringLiteral("\\;");
            break; // kept for the list splitting
        // Other escapes lose their backslash, which is also how a doubled backslash becomes a
        // single one.
        default:
            out += value[i];
            break;
        }
    }
    return out;
}

// Splits at semicolons, with "\;" standing for a semicolon inside an item: "a;b\;c;" gives "a" and
// "b;c".
QStringList SplitList(const QString& value)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() && value[i + 1] == QLatin1Char(';')) {
            item += QLatin1Char(';');
            ++i;
        } else if (value[i] == QLatin1Char(';')) {
            items.append(std::exchange(item, {}).trimmed());
        } else {
            item += value[i];
        }
    }
    // The last item needs no closing semicolon. When there is one, this adds an empty item, which
    // the next line removes along with other empty ones.
    items.append(item.trimmed());
    items.removeAll(QString());
    return items;
}

// The keys of one group of an ini-like file, the first of each key kept; localised keys are left out.
QHash<QString, QString> ReadGroup(const QString& path, const QString& group)
{
    // A file that cannot be opened gives the same empty result as one without the group, so
    // callers can treat both as nothing found.
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inGroup = false;
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Each header line switches the state, so keys of other groups are passed over and a
            // group that appears twice is read in both places.
            inGroup = line == header;
            continue;
        }
        // Only the first equals sign separates, so "Exec=env A=b app" keeps "env A=b app" as its
        // value. A line that starts with the sign has no key and is dropped below.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!key.contains(QLatin1Char('[')) && !keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

// Desktop file ids to their files, the folder of higher precedence winning; a file in a subfolder has the
// folder names joined with '-' in its id.
QHash<QString, QString> InstalledApplications()
{
    QHash<QString, QString> apps;
    for (const QString& dir : DataDirs()) {
        const QDir root(dir + QStringLiteral("/applications"));
        QDirIterator it(root.path(), {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A file at applications/kde/view.desktop gets the id "kde-view.desktop".
            const QString id = root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!apps.contains(id))
                apps.insert(id, path);
        }
    }
    return apps;
}

} // namespace

QString MimeTypeForFileName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return {};
    // Only the last extension is looked up, so "a.tar.gz" searches for "*.gz", and a glob of
    // another form does not match.
    const QString wanted = QStringLiteral("*.") + suffix;
    QString best;
    int bestWeight = -1;
    bool anyGlobs = false;
    for (const QString& dir : DataDirs()) {
        QFile globs(dir + QStringLiteral("/mime/globs2"));
        if (!globs.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        anyGlobs = true;
        QTextStream in(&globs);
        while (!in.atEnd()) {
            // weight:type:glob[:flags]
            const QStringList fields = in.readLine().split(QLatin1Char(':'));
            if (fields.size() < 3 || fields[0].startsWith(QLatin1Char('#')))
                continue;
            const int weight = fields[0].toInt();
            // The strict comparison keeps the earlier line when two have the same weight.
            if (weight > bestWeight && fields[2].compare(wanted, Qt::CaseInsensitive) == 0) {
                best = fields[1];
                bestWeight = weight;
            }
        }
        // A hit ends the search, so weights compete only within one folder and a later folder
        // cannot override it by a higher weight.
        if (!best.isEmpty())
            return best;
    }
    // A readable glob list without the extension is a final answer. Qt's database is asked only
    // when none of the folders had a list that could be opened.
    if (anyGlobs)
        return {};
    // No glob list in the data folders: the type database Qt carries.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // Qt's default type stands for unknown content and is reported as no type.
    return type.isDefault() ? QString() : type.name();
}

QString DesktopFileForMimeType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return {};
    const QHash<QString, QString> installed = InstalledApplications();
    const QStringList lists = MimeAppsLists();
    QSet<QString> removed;
    // The defaults of all lists are tried before any added association, so a default in the last
    // list still beats an association in the first. Ids that are not installed are passed over.
    for (const QString& list : lists) {
        for (const QString& id : SplitList(ReadGroup(list, QStringLiteral("Default Applications")).value(mimeType)))
            if (installed.contains(id))
                return installed.value(id);
    }
    for (const QString& list : lists) {
        for (const QString& id : SplitList(ReadGroup(list, QStringLiteral("Added Associations")).value(mimeType)))
            if (installed.contains(id) && !removed.contains(id))
                return installed.value(id);
        // Removals are noted after this list's own additions. They therefore hide an application
        // from the lists that follow and from the search below, but not from the additions of the
        // same list.
        for (const QString& id : SplitList(ReadGroup(list, QStringLiteral("Removed Associations")).value(mimeType)))
            removed.insert(id);
    }
    QStringList ids = installed.keys();
    // The order of a hash is not fixed. Sorting makes the choice the same each time when several
    // applications handle the type.
    ids.sort();
    for (const QString& id : std::as_const(ids)) {
        DESKTOP_ENTRY entry;
        if (!removed.contains(id) && ReadDesktopEntry(installed.value(id), entry) && entry.mimeTypes.contains(mimeType))
            return entry.path;
    }
    return {};
}

bool ReadDesktopEntry(const QString& path, DESKTOP_ENTRY& entry)
{
    const QHash<QString, QString> keys = ReadGroup(path, QStringLiteral("Desktop Entry"));
    if (keys.isEmpty())
        return false;
    entry.path = path;
    entry.type = keys.value(QStringLiteral("Type"));
    entry.name = Unescape(keys.value(QStringLiteral("Name")));
    entry.icon = Unescape(keys.value(QStringLiteral("Icon")));
    entry.exec = Unescape(keys.value(QStringLiteral("Exec")));
    entry.url = Unescape(keys.value(QStringLiteral("URL")));
    // The raw value is passed on because SplitList handles the escaped semicolons itself.
    entry.mimeTypes = SplitList(keys.value(QStringLiteral("MimeType")));
    return true;
}

// Walks the line once, collecting characters in arg and splitting at blanks outside quotes.
// Inserted values are not scanned again, so blanks in them do not split: "view -t %c %f" with the
// name "Big View" and the file "/a b.txt" gives exactly four arguments.
QStringList ExpandDesktopExec(const DESKTOP_ENTRY& entry, const QString& file)
{
    QStringList args;
    QString arg;
    // Tells an argument that has begun from one that is still empty, so that a pair of quotes with
    // nothing between them yields an empty argument.
    bool inArg = false;
    bool quoted = false;
    const QString& line = entry.exec;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside quotes a backslash takes the next character literally and a percent sign is plain
        // text; field codes are expanded only outside.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                arg += line[++i];
            } else {
                arg += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args.append(std::exchange(arg, {}));
            inArg = false;
            continue;
        }
        inArg = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
            continue;
        }
        if (c != QLatin1Char('%')) {
            arg += c;
            continue;
        }
        if (i + 1 == line.size())
            return {};
        const char code = char(line[++i].unicode());
        // True when nothing has been collected for this argument and the code is followed by a
        // space or the end of the line.
        const bool alone = arg.isEmpty() && (i + 1 == line.size() || line[i + 1] == QLatin1Char(' '));
        switch (code) {
        case '%':
            arg += QLatin1Char('%');
            break;
        case 'f':
        case 'u':
            arg += file;
            break;
        case 'F':
        case 'U':
            // A list code stands alone; with no file it leaves no argument at all.
            if (!alone)
                return {};
            arg += file;
            break;
        case 'i':
            if (!alone)
                return {};
            // The two arguments go straight into the result. arg stays empty, so the test after
            // the switch closes this argument without adding another.
            if (!entry.icon.isEmpty())
                args += {QStringLiteral("--icon"), entry.icon};
            break;
        case 'c':
            arg += entry.name;
            break;
        case 'k':
            arg += entry.path;
            break;
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm':
            break; // deprecated, removed
        default:
            return {};
        }
        // A field code alone that expanded to nothing leaves no argument.
        if (alone && arg.isEmpty())
            inArg = false;
    }
    if (quoted)
        return {};
    if (inArg)
        args.append(arg);
    return args;
}

QString ExecutableOfArguments(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return {};
    const QString& program = arguments.first();
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program);
    // The file test is needed because folders usually carry the execute permission too.
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

QString UserApplicationsFolder()
{
    return DataDirs().constFirst() + QStringLiteral("/applications");
}

QString CommonApplicationsFolder()
{
    // The first entry is the user's own folder and is left out here.
    const QStringList dirs = DataDirs().mid(1);
    for (const QString& dir : dirs) {
        const QString folder = dir + QStringLiteral("/applications");
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QStringLiteral("/usr/share/applications");
}

BOOL GetSpecialFolderPath(QWidget*, QString& path, int folderId, BOOL)
{
    path.clear();
    QString folder;
    switch (folderId) {
    case CSIDL_PROGRAMS:
        folder = UserApplicationsFolder();
        break;
    case CSIDL_COMMON_PROGRAMS:
        folder = CommonApplicationsFolder();
        break;
    case CSIDL_PERSONAL:
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    default:
        return false;
    }
    // path is filled only after this check, so a FALSE answer leaves it empty and does not name
    // the missing folder.
    if (!QFileInfo(folder).isDir())
        return false;
    path = folder;
    return true;
}

DWORD ResolveDesktopLink(QString& path)
{
    const QFileInfo info(path);
    // Symbolic links are handled before the existence test and end here: a link to a .desktop file
    // gives that file, not the program it starts.
    if (info.isSymLink()) {
        // The canonical path is empty when the target is missing, which is how a dangling link is
        // noticed.
        const QString target = info.canonicalFilePath();
        if (target.isEmpty())
            return ERROR_FILE_NOT_FOUND;
        path = target;
        return ERROR_SUCCESS;
    }
    if (!info.exists())
        return ERROR_FILE_NOT_FOUND;
    DESKTOP_ENTRY entry;
    if (!ReadDesktopEntry(path, entry))
        return ERROR_INVALID_PARAMETER;
    QString target;
    if (entry.type == QLatin1String("Link")) {
        const QUrl url(entry.url);
        // A file URL becomes its local path and a value without a scheme is taken as a path as it
        // stands. Another scheme, such as https, leaves the target empty and ends in the error
        // below.
        target = url.isLocalFile() ? url.toLocalFile() : (url.isRelative() ? entry.url : QString());
    } else if (entry.type == QLatin1String("Application")) {
        target = ExecutableOfArguments(ExpandDesktopExec(entry, {}));
    }
    if (target.isEmpty())
        return ERROR_INVALID_PARAMETER;
    path = target;
    return ERROR_SUCCESS;
}
