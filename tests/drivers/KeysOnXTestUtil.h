/*
 * Gives each test a display of its own, a running key engine and client processes whose output
 * files show which keys arrived. SetUp points DISPLAY at the private server and only then starts
 * the engine; TearDown stops the engine and signals the clients before it takes the server away. A
 * test starts a client, aims a request at its window title and polls the client's file for the
 * expected lines.
 */
#pragma once
// Keystroke tests on an X server of their own, with the small X client that writes the keys it receives.
#include "DriverTestUtil.h"
#include "PrivateXServer.h"

#include "drivers/KeyEvent_IO.h"
#include "platform/X11Windows.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

inline const QString kClient = QStringLiteral(QVN4_TEST_KEYCLIENT);

class KeysOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        server = std::make_unique<CPrivateXServer>();
        if (server->Display().isEmpty())
            GTEST_SKIP() << "no X server: " << server->Error().toStdString();
        savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", server->Display().toLocal8Bit());
        engine = std::make_unique<CKeyEvent_IO>();
        engine->Start();
    }
    void TearDown() override
    {
        engine.reset();
        // Clients are started detached, so no QProcess object can end them; the "pid" line in each
        // output file is what identifies the process to signal.
        for (const QString& out : outputs) {
            for (const QString& line : Lines(out))
                if (line.startsWith("pid "))
                    kill(pid_t(line.mid(4).toInt()), SIGTERM);
        }
        // TearDown also runs after a skip or a failed assertion in SetUp. On those paths DISPLAY
        // was not touched and savedDisplay holds nothing to restore.
        if (server && !server->Display().isEmpty())
            qputenv("DISPLAY", savedDisplay);
        server.reset();
    }

    QString Output(const QString& name)
    {
        outputs.append(dir.filePath(name));
        return outputs.back();
    }
    static QStringList Lines(const QString& path)
    {
        QFile file(path);
        // A file that does not exist yet reads as no lines, so WaitForLine can start polling
        // before the client has created it.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    static QStringList KeyLines(const QString& path) { return Lines(path).filter(QRegularExpression("^(down|up) ")); }
    static bool WaitForLine(const QString& path, const QString& line)
    {
        return PumpUntil([&] { return Lines(path).contains(line); }, std::chrono::seconds(30));
    }
    KEY_ACTION Request(QList<quint32> keys, const QString& title)
    {
        KEY_ACTION request;
        request.m_strProgram = request.m_strExePath = kClient;
        request.m_strTitleBar = title;
        request.m_adwKeys = std::move(keys);
        return request;
    }

    // Starts a client with a window of this title, writing to the named output; waits for its window.
    QString StartClient(const QString& name, const QString& title)
    {
        const QString out = Output(name);
        EXPECT_TRUE(QProcess::startDetached(kClient, {out, title}));
        EXPECT_TRUE(WaitForLine(out, "ready"));
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<CPrivateXServer> server;
    QByteArray savedDisplay;
    std::unique_ptr<CKeyEvent_IO> engine;
    QStringList outputs;
};
