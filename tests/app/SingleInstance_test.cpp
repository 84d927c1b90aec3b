/*
 * Exercises the claim that lets one running instance per key own a folder, through a lock file and
 * a local socket. Each test works in its own temporary folder and builds several CSingleInstance
 * objects in one process to play the separate starts. The first claim gets Own; later ones get
 * OtherRuns and reach the owner as RestoreRequested signals, which RestoreCount tallies. Owner and
 * claimants share a thread, so WaitForRestores must run the event loop before a count is checked.
 */
#include "app/SingleInstance.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Counts the restore requests an instance receives.
struct RestoreCount {
    // The lambda keeps this object's address and the connection has no context object, so it lasts
    // as long as the instance. Do not copy or move a counter, and let no request arrive after it
    // is gone.
    explicit RestoreCount(CSingleInstance& instance)
    {
        QObject::connect(&instance, &CSingleInstance::RestoreRequested, [this] { ++count; });
    }
    int count = 0;
};

// Spins the event loop until count requests have come or 10 s have passed.
bool WaitForRestores(const RestoreCount& restores, int count)
{
    const QDeadlineTimer deadline(10000);
    while (restores.count < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return restores.count >= count;
}

class SingleInstance : public ::testing::Test
{
protected:
    QString Socket() const { return m_dir.filePath("Quilvane2-Quilvane.socket"); }
    QTemporaryDir m_dir; // mode 0700, as a runtime folder is
};

} // namespace

TEST_F(SingleInstance, SecondClaimRestoresTheFirst)
{
    CSingleInstance first(m_dir.path(), "Quilvane");
    RestoreCount restores(first);
    ASSERT_EQ(first.TryClaim(), CSingleInstance::Claim::Own);
    EXPECT_TRUE(first.IsOwned());

    CSingleInstance second(m_dir.path(), "Quilvane");
    EXPECT_EQ(second.TryClaim(), CSingleInstance::Claim::OtherRuns);
    EXPECT_FALSE(second.IsOwned());
    EXPECT_TRUE(WaitForRestores(restores, 1));

    // The claimant is a temporary that dies at the end of this statement, so its request has to
    // reach the owner although the sender no longer exists.
    EXPECT_EQ(CSingleInstance(m_dir.path(), "Quilvane").TryClaim(), CSingleInstance::Claim::OtherRuns);
    EXPECT_TRUE(WaitForRestores(restores, 2)) << "every later start restores it";

    first.Release();
    EXPECT_FALSE(QFileInfo::exists(Socket()));
    // The object refused above claims again here: a failed claim does not use it up.
    EXPECT_EQ(second.TryClaim(), CSingleInstance::Claim::Own) << "released: the next one takes over";
    EXPECT_TRUE(QFileInfo::exists(Socket()));
}

TEST_F(SingleInstance, EndpointIsPrivate)
{
    CSingleInstance first(m_dir.path(), "Quilvane");
    ASSERT_EQ(first.TryClaim(), CSingleInstance::Claim::Own);
    const QFileInfo lock(m_dir.filePath("Quilvane2-Quilvane.lock"));
    EXPECT_EQ(lock.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // Only write access is checked, because on Linux connecting to a socket file takes write
    // permission.
    EXPECT_EQ(QFileInfo(Socket()).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
}

TEST_F(SingleInstance, KeysAreSeparateAndMadeSafeForFileNames)
{
    CSingleInstance one(m_dir.path(), "Quilvane");
    // Dots, slash and space each become an underscore, so "../Other title" gives "___Other_title".
    // Left as it is, the key would name a file outside the folder.
    CSingleInstance other(m_dir.path(), "../Other title");
    EXPECT_EQ(one.TryClaim(), CSingleInstance::Claim::Own);
    EXPECT_EQ(other.TryClaim(), CSingleInstance::Claim::Own);
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("Quilvane2-___Other_title.lock")));
}

// An instance that holds the lock but does not answer (still starting, or hung) is waited for, then this
// start ends all the same.
TEST_F(SingleInstance, SilentHolderIsWaitedForThenLeftAlone)
{
    CSingleInstance first(m_dir.path(), "Quilvane");
    ASSERT_EQ(first.TryClaim(), CSingleInstance::Claim::Own);
    QFile::remove(Socket()); // its socket gone: nobody answers
    QElapsedTimer clock;
    clock.start();
    // The lock is still held, so the result is OtherRuns even with no socket to talk to. The 300
    // ms are a minimum here; no upper bound is checked.
    EXPECT_EQ(CSingleInstance(m_dir.path(), "Quilvane").TryClaim(300), CSingleInstance::Claim::OtherRuns);
    EXPECT_GE(clock.elapsed(), 300);
}

// A stale socket file left by a crashed instance is replaced by the next owner.
TEST_F(SingleInstance, StaleSocketIsReplaced)
{
    {
        // A plain file takes the socket's place while nobody holds the lock. The inner scope
        // closes it before the claim.
        QFile stale(Socket());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    CSingleInstance first(m_dir.path(), "Quilvane");
    RestoreCount restores(first);
    ASSERT_EQ(first.TryClaim(), CSingleInstance::Claim::Own);
    EXPECT_EQ(CSingleInstance(m_dir.path(), "Quilvane").TryClaim(), CSingleInstance::Claim::OtherRuns);
    // Owning the lock would not prove that the socket was replaced; a delivered request does.
    EXPECT_TRUE(WaitForRestores(restores, 1));
}

TEST_F(SingleInstance, OnlyTheRestoreLineRestores)
{
    CSingleInstance first(m_dir.path(), "Quilvane");
    RestoreCount restores(first);
    ASSERT_EQ(first.TryClaim(), CSingleInstance::Claim::Own);
    // A complete line with another word, 200 bytes without a line end, and the right word without
    // its line end.
    for (const QByteArray& junk : {QByteArray("raise\n"), QByteArray(200, 'x'), QByteArray("restore")}) {
        QLocalSocket peer;
        peer.connectToServer(Socket());
        ASSERT_TRUE(peer.waitForConnected(5000));
        peer.write(junk);
        peer.waitForBytesWritten(5000);
        peer.waitForDisconnected(300);
    }
    // Pending input must be handled first, or the count would be zero merely because nothing had
    // been read.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(restores.count, 0);
    EXPECT_EQ(CSingleInstance(m_dir.path(), "Quilvane").TryClaim(), CSingleInstance::Claim::OtherRuns);
    EXPECT_TRUE(WaitForRestores(restores, 1)) << "still answering after the junk";
}

TEST_F(SingleInstance, UnavailableWithoutAFolder)
{
    CSingleInstance none(QString(), "Quilvane");
    EXPECT_EQ(none.TryClaim(), CSingleInstance::Claim::Unavailable);
    // A folder that does not exist counts as unavailable, just as an empty path does.
    CSingleInstance missing(m_dir.filePath("not/there"), "Quilvane");
    EXPECT_EQ(missing.TryClaim(), CSingleInstance::Claim::Unavailable);
}
