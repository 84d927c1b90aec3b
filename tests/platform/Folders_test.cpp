/*
 * Checks how folder names are joined, how a path is turned back into a name inside a folder, and
 * how the data and runtime folders are picked from the environment. Apart from the joining, the
 * tests use real directories, links and permissions under a QTemporaryDir. The runtime folder test
 * changes process-wide variables through CEnvironment, which restores them when it goes out of
 * scope.
 */
#include "platform/Folders.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(Folders, JoinTurnsBackslashNamesIntoPaths)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    // One slash separates the parts whether or not the folder ends in one, and an empty folder
    // gives a path from the root: "" with "\x.cfg" becomes "/x.cfg".
    for (const Case& c :
         {Case{"/data", "\\Quilvane.cfg", "/data/Quilvane.cfg"},
          Case{"/data/", "\\DeviceSets\\TV.cfgx", "/data/DeviceSets/TV.cfgx"},
          Case{"/data", "plain.cfg", "/data/plain.cfg"}, Case{"", "\\x.cfg", "/x.cfg"}, Case{"/", "\\x", "/x"}})
        EXPECT_EQ(JoinPath(c.folder, c.name), QString(c.expected)) << c.folder << " + " << c.name;
}

TEST(Folders, DataFolderFollowsTheEnvironmentAndIsCreated)
{
    QTemporaryDir dir;
    const QString wanted = dir.filePath("a/b");
    qputenv("QVN4_DATA", wanted.toUtf8());
    EXPECT_EQ(CommonDataFolder(), wanted);
    // Neither a nor b existed before the call, so missing parents must be created too.
    EXPECT_TRUE(QDir(wanted).exists());
    qunsetenv("QVN4_DATA");
}

namespace
{

constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kShared =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Sets the variables for the test's span and puts them back after.
class CEnvironment
{
public:
    void Set(const char* name, const QByteArray& value)
    {
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    void Unset(const char* name)
    {
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv(name);
    }
    ~CEnvironment()
    {
        // Undone newest first, so a variable changed twice ends with its oldest value:
        // XDG_RUNTIME_DIR is set and later unset below, and its original value is written back
        // last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive this object; a string literal does.
        const char* name;
        QByteArray value;
        // Kept apart from the value because qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        bool wasSet;
    };
    QList<Saved> m_saved;
};

} // namespace

TEST(Folders, RuntimeFolderIsTheUsersPrivateOne)
{
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the variables are restored before the
    // directory they point into is removed.
    CEnvironment env;
    env.Set("TMPDIR", dir.filePath("tmp").toUtf8());
    QDir().mkpath(dir.filePath("tmp"));
    const QString fallback = dir.filePath(QStringLiteral("tmp/quilvane2-%1").arg(geteuid()));

    QDir().mkpath(dir.filePath("xdg"));
    // Set explicitly because the mode mkpath gives depends on the umask.
    QFile::setPermissions(dir.filePath("xdg"), kPrivate);
    env.Set("XDG_RUNTIME_DIR", dir.filePath("xdg").toUtf8());
    EXPECT_EQ(UserRuntimeFolder(), dir.filePath("xdg"));

    QFile::setPermissions(dir.filePath("xdg"), kPrivate | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(UserRuntimeFolder(), fallback) << "others may enter it";
    // The call above created this folder, so its mode is the function's own choice: no bit for
    // group or others.
    EXPECT_EQ(QFileInfo(fallback).permissions() & kShared, QFile::Permissions());

    env.Unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserRuntimeFolder(), fallback) << "made earlier, and still private";

    QFile::setPermissions(fallback, kPrivate | QFile::WriteGroup);
    EXPECT_EQ(UserRuntimeFolder(), QString()) << "a fallback others may write to is refused";

    // The link needs the fallback's name free. Its target is private, so only being a link can
    // cause the refusal.
    ASSERT_TRUE(QDir(fallback).removeRecursively());
    QDir().mkpath(dir.filePath("elsewhere"));
    QFile::setPermissions(dir.filePath("elsewhere"), kPrivate);
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), fallback));
    EXPECT_EQ(UserRuntimeFolder(), QString()) << "a link in the shared folder is refused";
}

TEST(Folders, NamesInsideAFolderOnly)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    // dataX begins with the same letters as data, which a plain prefix comparison would wrongly
    // accept.
    for (const char* folder : {"data/sub", "dataX", "outside"})
        QDir().mkpath(dir.filePath(folder));
    for (const char* file : {"data/a.cfg", "data/sub/b.cfg", "dataX/c.cfg", "outside/d.cfg"}) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir.filePath("outside/d.cfg"), dir.filePath("data/out.cfg")));
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("data/outdir")));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/missing.cfg"), dir.filePath("data/dangling.cfg")));
    ASSERT_TRUE(QFile::link(dir.filePath("data/sub"), dir.filePath("data/inner")));
    ASSERT_TRUE(QFile::link(data, dir.filePath("datalink")));

    struct Case {
        const char* path;
        const char* name; // null: outside
    };
    // Links are resolved before naming, so data/inner/b.cfg is reported under sub. The file itself
    // need not exist, but a link leading outside is refused even when its target is missing.
    for (const Case& c : {
             Case{"data/a.cfg", "\\a.cfg"},
             Case{"data/sub/b.cfg", "\\sub\\b.cfg"},
             Case{"data/new.cfg", "\\new.cfg"},
             Case{"data/UserConfigs/deeper/new.cfg", "\\UserConfigs\\deeper\\new.cfg"},
             Case{"data/inner/b.cfg", "\\sub\\b.cfg"},
             Case{"datalink/sub/b.cfg", "\\sub\\b.cfg"},
             Case{"data/sub/../a.cfg", "\\a.cfg"},
             Case{"data", nullptr},
             Case{"dataX/c.cfg", nullptr},
             Case{"outside/d.cfg", nullptr},
             Case{"data/../outside/d.cfg", nullptr},
             Case{"data/missing/../../outside/d.cfg", nullptr},
             Case{"data/out.cfg", nullptr},
             Case{"data/outdir/d.cfg", nullptr},
             Case{"data/outdir/new.cfg", nullptr},
             Case{"data/dangling.cfg", nullptr},
         }) {
        const std::optional<QString> name = NameInsideFolder(data, dir.filePath(c.path));
        if (c.name)
            EXPECT_EQ(name, std::optional<QString>(c.name)) << c.path;
        else
            EXPECT_FALSE(name.has_value()) << c.path << " gave " << name->toStdString();
    }
    // The base folder was never made, so there is no name although the path's text starts with it.
    EXPECT_FALSE(NameInsideFolder(dir.filePath("gone"), dir.filePath("gone/a.cfg")).has_value());
}
