/*
 * Re-runs the current gtest test as a child process under `unshare` and turns the child's exit
 * status and printed summary into this run's result. An environment variable tells the two runs
 * apart: the starting run probes for usable options, launches the child and reads its output,
 * while the child finds the variable set and builds the interfaces with `ip`. Skips and failures
 * are raised in the caller's test through gtest macros, so the caller must look at the flag before
 * going on.
 */
#include "OwnNetwork.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

const char kInsideVariable[] = "QVN4_OWN_NETWORK";

// The unshare options that work here, or empty with the reason in *pReason.
QStringList NamespaceOptions(QString* pReason)
{
    // Tried in order, and the first that works wins: -U with -r maps the user to root in a new
    // user namespace, while plain -n needs privileges already held.
    static const QStringList candidates[] = {{QStringLiteral("-Urn")}, {QStringLiteral("-n")}};
    static QStringList found;
    static QString reason;
    // The probe runs once per process; later calls reuse its result, including a failed one.
    static bool bTried = false;
    if (!bTried) {
        bTried = true;
        for (const QStringList& options : candidates) {
            QProcess probe;
            probe.start(QStringLiteral("unshare"), options + QStringList{QStringLiteral("true")});
            // waitForFinished is also false when unshare could not be started, so a missing
            // program counts as a failed candidate.
            if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                found = options;
                break;
            }
            // Text from a failed first candidate stays even if the second works, so callers must
            // test the returned options, not the reason.
            reason += QStringLiteral("unshare %1: %2 %3; ")
                          .arg(options.join(' '), probe.errorString(),
                               QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        }
    }
    *pReason = reason;
    return found;
}

// Runs one `ip` command inside the namespace; the error text when it fails.
QString Ip(const QStringList& arguments)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    if (!ip.waitForFinished(30000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0)
        return QStringLiteral("ip %1: %2 %3")
            .arg(arguments.join(' '), ip.errorString(), QString::fromLocal8Bit(ip.readAllStandardError()).trimmed());
    return {};
}

// A veth pair up, the master's address first on its end with the satellites' beside it, and another subnet on the
// other end.
QString SetUpInterfaces()
{
    const QString peer = QStringLiteral("qvs1");
    const QList<QStringList> commands = {
        {"link", "set", "lo", "up"},
        {"link", "add", kOwnInterface, "type", "veth", "peer", "name", peer},
        {"addr", "add", kMasterAddress + "/24", "brd", "+", "dev", kOwnInterface},
        {"addr", "add", kSatelliteAddressA + "/24", "brd", "+", "dev", kOwnInterface},
        {"addr", "add", kSatelliteAddressB + "/24", "brd", "+", "dev", kOwnInterface},
        {"addr", "add", kOutsideAddress + "/24", "brd", "+", "dev", peer},
        {"link", "set", kOwnInterface, "up"},
        {"link", "set", peer, "up"},
    };
    // Order matters: the veth pair must exist before its ends get addresses, and the first error
    // ends the setup.
    for (const QStringList& command : commands) {
        if (QString error = Ip(command); !error.isEmpty())
            return error;
    }
    return {};
}

} // namespace

void EnterOwnNetwork(bool* pInside)
{
    *pInside = false;
    // Without this check the child would start a child of its own, and so on.
    if (qEnvironmentVariableIsSet(kInsideVariable)) {
        if (const QString error = SetUpInterfaces(); !error.isEmpty()) {
            GTEST_SKIP() << "no test network: " << error.toStdString();
            return;
        }
        *pInside = true;
        return;
    }
    QString reason;
    const QStringList options = NamespaceOptions(&reason);
    if (options.isEmpty()) {
        GTEST_SKIP() << "no network namespace can be made here: " << reason.toStdString();
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        GTEST_SKIP() << "the test network needs iproute2's ip, which is not installed";
        return;
    }
    // For a parameterised test the names hold the case too, as in
    // Replies/SatelliteSearch.FindsWhatTheRepliesName/NoSatellite, so the child runs just that
    // case.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kInsideVariable, QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QStringLiteral("unshare"),
                options +
                    QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    if (!inner.waitForFinished(110000)) {
        inner.kill();
        inner.waitForFinished();
        ADD_FAILURE() << "the run in the test network did not end: " << inner.readAll().toStdString();
        return;
    }
    const QString output = QString::fromLocal8Bit(inner.readAll());
    if (inner.exitStatus() != QProcess::NormalExit || inner.exitCode() != 0) {
        ADD_FAILURE() << "in the test network:\n" << output.toStdString();
        return;
    }
    // gtest exits with 0 for a skipped test, so only the summary shows it.
    if (output.contains(QStringLiteral("[  SKIPPED ] 1 test"))) {
        GTEST_SKIP() << output.toStdString();
        return;
    }
    // A filter that matches nothing can also exit with 0; requiring one passed test keeps that
    // from counting as success.
    if (!output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        ADD_FAILURE() << "the run in the test network ran no test:\n" << output.toStdString();
}
