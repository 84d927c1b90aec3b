// The program itself started on a settings file written by hand, without the store's types.
#include "support/FreePort.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace
{

constexpr int kWaitMs = 30000;

// The first line of the answer to a request on the loopback port, empty while nothing answers.
QByteArray StatusLine(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write("GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
    }
    return socket.readLine().trimmed();
}

} // namespace

// The web server runs on the port and the slot's driver opens the port (a pseudo-terminal in place of the
// adapter) that the file names.
TEST(SettingsProcess, AHandWrittenFileStartsTheWebServerAndOpensTheSlot)
{
    QTemporaryDir dir;
    CPtyPeer adapter;
    ASSERT_TRUE(adapter.IsOpen());
    const quint16 port = FreePortBelowEphemeralRange();
    ASSERT_NE(port, 0);
    {
        QFile file(dir.filePath("registry.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nWebPort=" + QByteArray::number(port) + "\nOption=0x200\n\n[Dongles]\n1\\Type=1\n" +
                   "1\\Port=" + adapter.DevicePath().toUtf8() + "\n");
    }
    ASSERT_FALSE(adapter.IsExclusive());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QVN4_REGISTRY", dir.filePath("registry.ini"));
    env.insert("QVN4_DATA", dir.filePath("data"));
    env.insert("XDG_DATA_HOME", dir.filePath("home"));
    QFile::remove(dir.filePath("run"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QVN4_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));

    QByteArray status;
    bool opened = false;
    const QDeadlineTimer deadline(kWaitMs);
    while ((status.isEmpty() || !opened) && !deadline.hasExpired() && program.state() == QProcess::Running) {
        QThread::msleep(50);
        status = StatusLine(port);
        opened = adapter.IsExclusive();
    }
    EXPECT_TRUE(status.startsWith("HTTP/1.")) << "the web server answers on the port of the file";
    EXPECT_TRUE(opened) << "the slot's driver holds the adapter's line";
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(kWaitMs));
}
