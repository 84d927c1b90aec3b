// The installer watcher run as a program in a folder of its own, with shell scripts standing in for the
// installer and the installer service.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

namespace
{

// Far beyond the watcher's own waits; only guards against a hang.
constexpr int kHangGuardMs = 90000;

class InstallFolder
{
public:
    InstallFolder() { EXPECT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    void Write(const QString& name, const QByteArray& text, bool bExecutable = true)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(text);
        file.close();
        if (bExecutable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // A copy of sleep(1) under another name: a single process that runs under that name.
    void SleeperNamed(const QString& name) { ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), Path(name))); }
    // Runs the watcher here to its end: its exit status, or -1000 when it had to be stopped.
    int RunWatcher()
    {
        QProcess watcher;
        watcher.setWorkingDirectory(m_dir.path());
        watcher.setProgram(QStringLiteral(QVN4_SETUPWATCH));
        watcher.start();
        EXPECT_TRUE(watcher.waitForStarted());
        if (!watcher.waitForFinished(kHangGuardMs)) {
            watcher.kill();
            watcher.waitForFinished();
            return -1000;
        }
        return watcher.exitStatus() == QProcess::NormalExit ? watcher.exitCode() : -2000;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

struct InstallerThatCannotStart {
    const char* what;
    QByteArray text; // empty: no SETUP.EXE at all
    bool bExecutable;
};

void PrintTo(const InstallerThatCannotStart& installer, std::ostream* os)
{
    *os << installer.what;
}

// A test name out of a case's text: letters and digits kept, anything else an underscore.
std::string CaseName(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return !std::isalnum(uchar(c)); }, '_');
    return text;
}

class SetupWatchCannotStart : public ::testing::TestWithParam<InstallerThatCannotStart>
{
};

TEST_P(SetupWatchCannotStart, EndsWithMinusOne)
{
    InstallFolder folder;
    if (!GetParam().text.isEmpty())
        folder.Write(QStringLiteral("SETUP.EXE"), GetParam().text, GetParam().bExecutable);
    folder.Write(QStringLiteral("setup.exe"), "#!/bin/sh\n: > ran\n"); // another name: never started
    EXPECT_EQ(folder.RunWatcher(), 255);
    EXPECT_FALSE(QFileInfo::exists(folder.Path(QStringLiteral("ran"))));
}

INSTANTIATE_TEST_SUITE_P(Installers, SetupWatchCannotStart,
                         ::testing::Values(InstallerThatCannotStart{"missing", {}, false},
                                           InstallerThatCannotStart{"not executable", "#!/bin/sh\n: > ran\n", false},
                                           InstallerThatCannotStart{"not a program", "this is no program\n", true}),
                         [](const auto& info) { return CaseName(info.param.what); });

class SetupWatchWaits : public ::testing::TestWithParam<const char*>
{
};

// The installer ends at once and leaves an installer service behind that outlives the watcher's first look
// for it: the watcher ends only after it.
TEST_P(SetupWatchWaits, ForTheInstallerServiceTheInstallerLeftBehind)
{
    const QString service = QString::fromLatin1(GetParam());
    InstallFolder folder;
    folder.Write(service, "#!/bin/sh\nsleep 9\n: > service-ended\n");
    folder.Write(QStringLiteral("SETUP.EXE"),
                 "#!/bin/sh\n./" + service.toLatin1() + " </dev/null >/dev/null 2>&1 &\n: > installer-ran\n");
    EXPECT_EQ(folder.RunWatcher(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder.Path(QStringLiteral("installer-ran"))));
    EXPECT_TRUE(QFileInfo::exists(folder.Path(QStringLiteral("service-ended"))))
        << "the watcher ended while " << service.toStdString() << " still ran";
}

INSTANTIATE_TEST_SUITE_P(NameInAnyCase, SetupWatchWaits, ::testing::Values("MSIEXEC.EXE", "msiexec.exe", "MsiExec.exe"),
                         [](const auto& info) { return CaseName(info.param); });

// The installer waits for a helper of another name; the watcher waits for the installer, not the helper.
TEST(SetupWatch, WaitsForTheInstallerItself)
{
    InstallFolder folder;
    folder.Write(QStringLiteral("SETUP.EXE"), "#!/bin/sh\nsleep 3\n: > installer-ended\n");
    EXPECT_EQ(folder.RunWatcher(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder.Path(QStringLiteral("installer-ended"))));
}

// An installer service that the installer did not start does not keep the watcher waiting.
TEST(SetupWatch, AnUnrelatedInstallerServiceIsIgnored)
{
    InstallFolder folder;
    folder.SleeperNamed(QStringLiteral("msiexec.exe"));
    QProcess unrelated;
    unrelated.start(folder.Path(QStringLiteral("msiexec.exe")), {QStringLiteral("600")});
    ASSERT_TRUE(unrelated.waitForStarted());
    folder.Write(QStringLiteral("SETUP.EXE"), "#!/bin/sh\nexit 3\n");

    EXPECT_EQ(folder.RunWatcher(), 0) << "the installer's own exit status is not passed on";
    EXPECT_EQ(unrelated.state(), QProcess::Running);
    unrelated.kill();
    unrelated.waitForFinished();
}
