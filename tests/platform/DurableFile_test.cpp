#include "platform/DurableFile.h"

#include "support/KilledSave.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace
{

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// The file holds the new contents whole, keeps its permissions, and nothing is left beside it.
TEST(DurableFile, ReplacesTheFileWholeAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Quilvane.cfg");
    bool first = true;
    for (const QByteArray& bytes : {QByteArray("first"), QByteArray(100000, 'x'), QByteArray()}) {
        QString error;
        EXPECT_TRUE(WriteFileDurably(path, bytes, &error)) << error.toStdString();
        EXPECT_EQ(Contents(path), bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Quilvane.cfg"});
        if (!first) {
            EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), 0) << "kept private";
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        first = false;
    }
}

// A write that cannot be made says why and leaves what was there.
TEST(DurableFile, AFailureLeavesTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Quilvane.cfg");
    ASSERT_TRUE(WriteFileDurably(path, "old"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
    const QString blocked[] = {dir.filePath("folder"), dir.filePath("missing/Quilvane.cfg")};
    for (const QString& target : blocked) {
        QString error;
        EXPECT_FALSE(WriteFileDurably(target, "new", &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty()) << target.toStdString();
    }
    EXPECT_EQ(Contents(path), "old");
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Quilvane.cfg"});
}

// A disk that fills up part way takes some of the bytes without an error: the failure still names the
// system's reason. A file size limit plays the full disk.
TEST(DurableFile, ADiskThatFillsUpPartWaySaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Quilvane.cfg");
    ASSERT_TRUE(WriteFileDurably(path, "old"));
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{20000, limit.rlim_max};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool bWritten = WriteFileDurably(path, QByteArray(100000, 'x'), &error);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(bWritten);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Quilvane.cfg"});
}

namespace
{

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// A kill at any point of a write leaves the old file whole and a temporary file beside it, which the clean-up
// removes; the user's own copies, files of other names, names of another form and links stay.
TEST(DurableFile, WhatAKillLeavesBehindIsCleanedUp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Quilvane.cfg");
    const QStringList others{"Other.ini.saving-abc123",    "Quilvane.cfg",
                             "Quilvane.cfg.backup",        "Quilvane.cfg.saving-a",
                             "Quilvane.cfg.saving-ab-123", "Quilvane.cfg.saving-abc1234",
                             "Quilvane.cfg.saving-link12"}; // in order, the link last
    for (const QString& name : others.mid(0, others.size() - 1)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ASSERT_TRUE(QFile::link(dir.filePath("Other.ini.saving-abc123"), dir.filePath(others.last())));
    for (const DurableStep step : kEverySaveStep) {
        SCOPED_TRACE(int(step));
        ASSERT_TRUE(KilledWhileSaving(path, step));
        ASSERT_EQ(FilesIn(dir.path()).size(), others.size() + 1) << FilesIn(dir.path()).join(' ').toStdString();
        EXPECT_EQ(Contents(path), "old");
        EXPECT_EQ(RemoveLeftoverTemporaries(dir.path(), "*.cfg"), 1);
        EXPECT_EQ(FilesIn(dir.path()), others);
    }
}
