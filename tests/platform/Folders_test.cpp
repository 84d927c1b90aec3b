#include "platform/Folders.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Folders, JoinTurnsBackslashNamesIntoPaths)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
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
    EXPECT_TRUE(QDir(wanted).exists());
    qunsetenv("QVN4_DATA");
}
