/*
 * Checks a registry-like store kept in an INI file, where each value carries its type as a prefix
 * in its text. A key opens the file, answers queries with an optional that is empty for a missing
 * value or one of another type, and holds changes until Flush or the end of its life writes them.
 * Writing goes through a lock file beside the store and merges with what others wrote meanwhile.
 * The tests therefore often write with one key and read with a second one, or look at the file
 * directly. A file that cannot be used leaves the key closed, with an error number and a text that
 * names the cause.
 */
#include "platform/RegistryStore.h"

#include "support/QtPrinters.h"
#include "support/RunAsNobody.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class RegistryStore : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so each starts with an empty folder, which is
    // removed at the end.
    QTemporaryDir dir;
    // The folder Norv does not exist at first. Tests that only open a key leave its creation to
    // the store; those that write the file by hand make it themselves.
    QString File() const { return dir.filePath("Norv/Quilvane2.ini"); }
};

// The first key lives in a block of its own and is never flushed explicitly: the end of its life
// has to bring the values to the file before the second key opens it. The text is chosen to hold
// characters with a meaning in INI files, namely the equals sign, quotes, semicolon and brackets.
TEST_F(RegistryStore, ValuesRoundTripByTypeAcrossReopen)
{
    {
        CRegistryKey key(File());
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(key.SetDword("ZoneDelay", 0xFFFFFF06u));
        EXPECT_TRUE(key.SetString("Port", "COM3 = \"x\"; [y]"));
        // The length is given because the data starts with a zero byte, where a plain string would
        // end.
        EXPECT_TRUE(key.SetBinary("Blob", QByteArray("\x00\xff\x10", 3)));
        EXPECT_TRUE(key.SetString("Empty", ""));
        CRegistryKey dongle = key.CreateSubKey("Dongles\\2");
        EXPECT_TRUE(dongle.SetDword("Type", 13));
    }
    CRegistryKey key(File());
    EXPECT_EQ(key.QueryDword("ZoneDelay"), 0xFFFFFF06u);
    EXPECT_EQ(key.QueryString("Port"), QString("COM3 = \"x\"; [y]"));
    EXPECT_EQ(key.QueryBinary("Blob"), QByteArray("\x00\xff\x10", 3));
    // An empty string is a stored value: the query returns text of no length, not an empty
    // optional.
    EXPECT_EQ(key.QueryString("Empty"), QString(""));
    EXPECT_EQ(key.QueryType("Empty"), RegType::String);
    EXPECT_EQ(key.CreateSubKey("Dongles\\2").QueryDword("Type"), 13u);
    EXPECT_FALSE(key.CreateSubKey("Dongles\\1").QueryDword("Type").has_value());
    EXPECT_FALSE(key.QueryDword("Type").has_value()) << "a subkey's value is not the parent's";
}

// There is no conversion between typed values: the text "5" stored by SetString does not read as a
// number, although the same 5 typed into the file by hand would.
TEST_F(RegistryStore, AValueReadsOnlyAsItsOwnType)
{
    CRegistryKey key(File());
    key.SetDword("Number", 5);
    key.SetString("Text", "5");
    EXPECT_EQ(key.QueryType("Number"), RegType::Dword);
    EXPECT_FALSE(key.QueryString("Number").has_value());
    EXPECT_FALSE(key.QueryDword("Text").has_value());
    EXPECT_FALSE(key.QueryBinary("Text").has_value());
    EXPECT_EQ(key.QueryType("Missing"), RegType::None);
}

TEST_F(RegistryStore, MalformedStoredValuesReadAsAbsent)
{
    {
        QFile file(File());
        QDir().mkpath(QFileInfo(File()).absolutePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A has digits that are not hexadecimal, B has nine digits where eight is the most 32 bits
        // can take, C has none, and the first byte of E has one digit instead of two. F is well
        // formed and shows that its bad neighbours do not spoil the rest of the file.
        file.write("[General]\nA=dword:zz\nB=dword:123456789\nC=dword:\nD=17 apples\nE=hex:1,02\nF=dword:0000000a\n");
    }
    CRegistryKey key(File());
    for (const char* name : {"A", "B", "C"}) {
        // The prefix claims a type that the rest does not bear out, so the value counts as absent;
        // it does not fall back to being text as D does.
        EXPECT_FALSE(key.QueryDword(name).has_value()) << name;
        EXPECT_EQ(key.QueryType(name), RegType::None) << name;
    }
    EXPECT_FALSE(key.QueryDword("D").has_value()) << "no number, though text without a type";
    EXPECT_EQ(key.QueryType("D"), RegType::String);
    EXPECT_FALSE(key.QueryBinary("E").has_value());
    EXPECT_EQ(key.QueryDword("F"), 10u);
}

TEST_F(RegistryStore, DeleteValue)
{
    CRegistryKey key(File());
    key.SetDword("X", 1);
    EXPECT_TRUE(key.DeleteValue("X"));
    EXPECT_FALSE(key.QueryDword("X").has_value());
    // The second deletion finds nothing and says so, so the result tells whether a value was
    // there.
    EXPECT_FALSE(key.DeleteValue("X"));
}

TEST_F(RegistryStore, AFileThatCannotBeWrittenIsNotOpen)
{
    QFile blocker(dir.filePath("Norv"));
    // With a plain file in the folder's place, neither the folder nor the store can be made. The
    // key then refuses writes and answers queries as if empty.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    CRegistryKey key(File());
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.SetDword("X", 1));
    EXPECT_FALSE(key.QueryDword("X").has_value());
}

TEST(RegistryStoreFile, EnvironmentChoosesTheFile)
{
    // The variable gives the whole path, not just a folder. It is removed again so that the
    // built-in choice can be checked.
    qputenv("QVN4_REGISTRY", "/tmp/somewhere/else.ini");
    EXPECT_EQ(CRegistryKey::DefaultFile(), "/tmp/somewhere/else.ini");
    qunsetenv("QVN4_REGISTRY");
    EXPECT_TRUE(CRegistryKey::DefaultFile().endsWith("/Norv/Quilvane2.ini"));
}

// What a value written by hand, without a type, reads as.
TEST_F(RegistryStore, HandWrittenValuesReadAsTheAskedType)
{
    // An empty optional in number or text means that the query for that type has to find nothing.
    // Unlike a value with a type prefix, one line may read both as a number and as text.
    struct Case {
        const char* line; // as typed into the file after "Value="
        std::optional<DWORD> number;
        std::optional<QString> text;
    };
    // Negative numbers wrap to 32 bits: -176 is 0x100000000 - 0xB0 = 0xFFFFFF50. 4294967296 is one
    // too large and stays text, and hexadecimal digits count only after 0x. A semicolon after a
    // space starts a remark, but inside tv.lan;remote.lan it belongs to the value. Quotes keep
    // outer spaces, and a doubled backslash in the file reads as one.
    const Case cases[] = {
        {"8080", 8080u, "8080"},
        {"0x200", 0x200u, "0x200"},
        {"0XfF", 0xFFu, "0XfF"},
        {"  12  ", 12u, "12"},
        {"-176", 0xFFFFFF50u, "-176"},
        {"4294967295", 0xFFFFFFFFu, "4294967295"},
        {"4294967296", std::nullopt, "4294967296"},
        {"0x123456789", std::nullopt, "0x123456789"},
        {"ff", std::nullopt, "ff"},
        {"0x", std::nullopt, "0x"},
        {"", std::nullopt, ""},
        {"/dev/ttyUSB0", std::nullopt, "/dev/ttyUSB0"},
        {"512 ; the web server", 512u, "512"},
        {"tv.lan;remote.lan", std::nullopt, "tv.lan;remote.lan"},
        {"\"  spaced; quoted \"", std::nullopt, "  spaced; quoted "},
        {"C:\\\\Cfg\\\\Home.cfg", std::nullopt, "C:\\Cfg\\Home.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QDir().mkpath(QFileInfo(File()).absolutePath());
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The same text is also stored below a subkey, which the file writes as the name 1\Port in
        // the group Dongles, so both places must be read by the same rules.
        file.write(QByteArray("[General]\nValue=") + c.line + "\n[Dongles]\n1\\Port=" + c.line + '\n');
        file.close();
        const CRegistryKey key(File());
        ASSERT_TRUE(key.IsOpen()) << key.ErrorText().toStdString();
        EXPECT_EQ(key.QueryDword("Value"), c.number);
        EXPECT_EQ(key.QueryString("Value"), c.text);
        EXPECT_FALSE(key.QueryBinary("Value").has_value());
        EXPECT_EQ(key.CreateSubKey("Dongles\\1").QueryString("Port"), c.text);
    }
}

// Files of earlier versions were written by QSettings; either side reads what the other wrote.
TEST_F(RegistryStore, ValuesReadTheSameAsQSettingsReadsThem)
{
    // The values cover what the INI form has to escape: separators, outer spaces, quotes,
    // backslashes, control characters, a leading @ and letters beyond ASCII. The one with \x01 is
    // split into two literals because the escape would otherwise take the following 1f as further
    // hexadecimal digits.
    const QString values[] = {
        "sz:plain",
        "sz:a;b,c=d",
        "sz: leading and trailing ",
        "sz:\"quoted\" \\ back\\slash",
        "sz:tab\there",
        "sz:\x01"
        "1f",
        "sz:@at",
        "sz:@@twice",
        "sz:Grüße 日本",
        "sz:",
        "dword:0000000a",
        "hex:00,ff,10",
    };
    // A value at the top, one two levels down, and one in a group that is itself called General,
    // whose name also needs escaping.
    const QString names[] = {"Value", "Dongles/1/Port", "General/Odd name=%"};
    int nFile = 0;
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        // A file of its own for each value: QSettings keeps what it read of a path and reads it again only when
        // its size or time stamp changed, which a quick rewrite of the same size need not show.
        const QString file = dir.filePath(QStringLiteral("Norv/values%1.ini").arg(nFile++));
        {
            // Writes text for each entry, whatever its prefix: of dword:0000000a it stores
            // rd:0000000a as a string. The key ends with the block, so the file is written before
            // QSettings opens it.
            CRegistryKey key(file);
            for (const QString& name : names)
                key.SetString(name, value.mid(3)); // the prefix is the store's own again
        }
        QSettings theirs(file, QSettings::IniFormat);
        for (const QString& name : names)
            EXPECT_EQ(theirs.value(name).toString(), "sz:" + value.mid(3)) << name.toStdString();

        // Starts the opposite direction with no file, so what the store reads next comes from
        // QSettings alone.
        QFile::remove(file);
        {
            // QSettings writes its changes when it is destroyed at the end of this block.
            QSettings writer(file, QSettings::IniFormat);
            for (const QString& name : names)
                writer.setValue(name, value);
        }
        const CRegistryKey ours(file);
        ASSERT_TRUE(ours.IsOpen()) << ours.ErrorText().toStdString();
        EXPECT_EQ(ours.Exists("Value"), true);
        // The three names hold the same value and must read alike. For the dword and hex values
        // both sides are empty optionals, as those do not read as text.
        EXPECT_EQ(ours.CreateSubKey("Dongles\\1").QueryString("Port"), ours.QueryString("Value"));
        // QSettings keeps values without a group under [General] and writes a group that is really
        // called General as [%General], so the two must not be confused.
        EXPECT_EQ(ours.CreateSubKey("General").QueryString("Odd name=%"), ours.QueryString("Value"));
        if (value.startsWith("sz:")) {
            EXPECT_EQ(ours.QueryString("Value"), value.mid(3));
        } else {
            EXPECT_EQ(ours.QueryType("Value"), value.startsWith("hex:") ? RegType::Binary : RegType::Dword);
        }
    }
}

// Two openings of the file (another process, or a key held open meanwhile) each write only their changes.
TEST_F(RegistryStore, AFlushKeepsWhatOthersWroteMeanwhile)
{
    CRegistryKey first(File());
    // Opened before the first key writes, so it starts from the same empty state and cannot know
    // of the value "First" until its own flush.
    CRegistryKey second(File());
    first.SetDword("First", 1);
    second.SetDword("Second", 2);
    // Two changes to one name before a flush: the last one counts, so neither the number nor the
    // deletion may survive in the file.
    second.DeleteValue("Second");
    second.SetString("Second", "two");
    ASSERT_TRUE(first.Flush());
    // Comes second and must not put back its older picture of the file, which would drop "First".
    ASSERT_TRUE(second.Flush());
    EXPECT_EQ(second.QueryDword("First"), 1u) << "the flush reads the file anew";
    const CRegistryKey reopened(File());
    EXPECT_EQ(reopened.QueryDword("First"), 1u);
    EXPECT_EQ(reopened.QueryString("Second"), QString("two"));
    EXPECT_EQ(QDir(dir.filePath("Norv")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"Quilvane2.ini"})
        << "neither a temporary file nor the lock is left";
}

namespace
{

// Set in the environment of the run as nobody, so that this run ends after its own checks instead
// of starting another.
constexpr char kNestedVariable[] = "QVN4_TEST_REGISTRY_AS_USER";

// Each file that cannot be used, made in the folder root, leaves the key closed with the file's name and the
// reason; the refusals of permissions only where they apply (not to root).
void ExpectEachUnusableFileRefused(const QString& root)
{
    struct Case {
        const char* what;
        // Makes the unusable state at the path it is given; the folder above exists and is empty
        // when it is called.
        std::function<void(const QString& file)> make;
        int error;
        const char* detail; // a part of the text besides the file's name and the reason
    };
    // Makes the folders on the way as well. A failed ASSERT leaves only this lambda, so the caller
    // goes on, with the failure recorded.
    const auto writeFile = [](const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    const QString file = root + "/Norv/Quilvane2.ini";
    const Case cases[] = {
        {"a folder where the file should be", [](const QString& file) { QDir().mkpath(file); }, EISDIR, ""},
        {"a file where its folder should be",
         [&](const QString& file) { writeFile(QFileInfo(file).absolutePath(), "x"); }, ENOTDIR, ""},
        {"a line that is no setting", [&](const QString& file) { writeFile(file, "[General]\nA=1\nWebPort 80\n"); },
         EBADMSG, "line 3"},
        {"a group without its bracket", [&](const QString& file) { writeFile(file, "; note\n[General\nA=1\n"); },
         EBADMSG, "line 2"},
        {"a link into a folder that is gone",
         [&](const QString& file) {
             // The link's folder exists but the folder it points into does not, so there is
             // nowhere to write. A link that lacks just the file itself is accepted, as a later
             // test shows.
             QDir().mkpath(QFileInfo(file).absolutePath());
             QFile::link(root + "/gone/Quilvane2.ini", file);
         },
         ENOENT, "/gone cannot be written"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (geteuid() != 0) { // nothing is unreadable to root
        all.push_back({"an unreadable file",
                       [&](const QString& file) {
                           writeFile(file, "[General]\n");
                           // The owner may write the file but not read it. That is not enough,
                           // because a flush reads the file anew before it writes.
                           QFile::setPermissions(file, QFile::WriteOwner);
                       },
                       EACCES, ""});
        all.push_back({"a writable file in a folder that takes no writes",
                       [&](const QString& file) {
                           writeFile(file, "[General]\n");
                           // The file itself could be written, but its folder takes no new files,
                           // and the store needs to put its lock there.
                           QFile::setPermissions(QFileInfo(file).absolutePath(),
                                                 QFile::ReadOwner | QFile::ExeOwner);
                       },
                       EACCES, "Norv cannot be written"});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        // Gives back the rights an earlier case took away, without which the folder's contents
        // could not be removed on the next line.
        QFile::setPermissions(root + "/Norv", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        c.make(file);
        CRegistryKey key(file);
        EXPECT_FALSE(key.IsOpen());
        EXPECT_EQ(key.Error(), c.error);
        EXPECT_TRUE(key.ErrorText().startsWith(file + ": ")) << key.ErrorText().toStdString();
        // The text has to contain the system's own words for the error number, so the number and
        // the reason shown to the user cannot drift apart.
        EXPECT_TRUE(key.ErrorText().contains(QString::fromLocal8Bit(std::strerror(c.error))))
            << key.ErrorText().toStdString();
        EXPECT_TRUE(key.ErrorText().contains(c.detail)) << key.ErrorText().toStdString();
        EXPECT_FALSE(key.SetDword("X", 1));
        EXPECT_FALSE(key.Flush());
    }
    // The last case may leave the folder without write permission, and the temporary directory
    // could then not be cleaned up.
    QFile::setPermissions(root + "/Norv", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// As root the permission cases run again as an ordinary user, in a folder of that user's own.
TEST_F(RegistryStore, AFileThatCannotBeUsedIsNamedWithItsReason)
{
    ExpectEachUnusableFileRefused(dir.path());
    // An ordinary user has already covered the permission cases in the call above, and a run that
    // was itself started as nobody must not start one more.
    if (geteuid() != 0 || qEnvironmentVariableIsSet(kNestedVariable))
        return;
    const auto inOwnFolder = [] {
        QTemporaryDir own;
        ExpectEachUnusableFileRefused(own.path());
        // Turns the recorded failures into a plain answer, since they happen in the other run and
        // not in this test's own record.
        return !::testing::Test::HasFailure();
    };
    EXPECT_EQ(
        RunTestAsNobody("RegistryStore.AFileThatCannotBeUsedIsNamedWithItsReason", kNestedVariable, "1", inOwnFolder),
        0)
        << "the run as nobody failed; its output is above";
}

// A link whose file is not there yet is written through: the file appears where the link points.
TEST_F(RegistryStore, ALinkIsWrittenThroughToItsTarget)
{
    const QString target = dir.filePath("elsewhere.ini");
    QDir().mkpath(QFileInfo(File()).absolutePath());
    ASSERT_TRUE(QFile::link(target, File()));
    {
        CRegistryKey key(File());
        ASSERT_TRUE(key.IsOpen()) << key.ErrorText().toStdString();
        EXPECT_TRUE(key.SetDword("X", 7));
        EXPECT_TRUE(key.Flush()) << key.ErrorText().toStdString();
    }
    // Reads the target by its own path, so the value cannot merely be in a file that took the
    // link's place.
    EXPECT_EQ(CRegistryKey(target).QueryDword("X"), std::optional<DWORD>(7));
}

// A lock left by a process that ended without removing it is taken over at once: the store here may not wait
// at all, so a lock it waited for would fail the write.
TEST_F(RegistryStore, ALockWhoseOwnerIsGoneIsTakenOverAtOnce)
{
    const QString lockName = File() + ".lock";
    const QByteArray lockPath = QFile::encodeName(lockName);
    // A child that creates the lock as QLockFile does, holds it, and is killed before it writes its name.
    const auto killedWhileLocking = [&] {
        // SIGKILL cannot be caught, so no clean-up runs in the child. The system drops its flock
        // as it ends, but the lock file stays, still empty. _exit is reached only if the signal
        // failed, and then the check of WIFSIGNALED stops the case.
        const pid_t child = fork();
        if (child == 0) {
            const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                ::flock(fd, LOCK_EX | LOCK_NB);
            ::raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(QFileInfo::exists(lockName));
    };
    // A lock naming a process that has ended, as QLockFile writes it.
    const auto ownerEnded = [&] {
        // The child ends at once and is waited for, which yields a process number that belonged to
        // a real process but no longer does.
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        ::waitpid(child, nullptr, 0);
        QFile lock(lockName);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The lines are process number, application name and host name. The host has to be this
        // machine, because a process number can be checked only where the process ran.
        lock.write(QByteArray::number(child) + "\nQuilvane2\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    };
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const Case cases[] = {{"an empty lock of a killed process", killedWhileLocking},
                          {"a lock naming an ended process", ownerEnded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the value written in the round before, so the 0x200 found below was written in
        // this one.
        QFile::remove(File());
        QDir().mkpath(QFileInfo(File()).absolutePath());
        c.leave();
        // The second argument is how long a flush may wait for the lock; zero means that it has to
        // succeed at the first try.
        CRegistryKey key(File(), std::chrono::milliseconds(0));
        ASSERT_TRUE(key.IsOpen());
        key.SetDword("Option", 0x200);
        EXPECT_TRUE(key.Flush()) << key.ErrorText().toStdString();
        EXPECT_EQ(CRegistryKey(File()).QueryDword("Option"), 0x200u);
        EXPECT_FALSE(QFileInfo::exists(lockName));
    }

    // A lock that its owner still holds is respected.
    QLockFile held(lockName);
    // The lock names this very process, which is alive, so it must not be taken for one that was
    // left behind.
    ASSERT_TRUE(held.tryLock(0));
    CRegistryKey key(File(), std::chrono::milliseconds(0));
    key.SetDword("Option", 1);
    EXPECT_FALSE(key.Flush());
    EXPECT_EQ(key.Error(), EWOULDBLOCK);
    EXPECT_TRUE(key.ErrorText().contains(lockName)) << key.ErrorText().toStdString();
    held.unlock();
    // The refused flush changed nothing: the file still has the value from the last round of the
    // loop.
    EXPECT_EQ(CRegistryKey(File()).QueryDword("Option"), 0x200u);
    EXPECT_TRUE(key.Flush()) << "the changes wait for the next flush";
    EXPECT_EQ(CRegistryKey(File()).QueryDword("Option"), 1u);
}
