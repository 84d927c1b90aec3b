#pragma once
// What the benchmarks that click through the program's main window share: a device button that sends, and a
// main() that runs the benchmarks on a thread of their own while the user-interface thread runs the event
// loop on the offscreen platform, with the program's data and settings in a temporary folder.
#include "BenchProgram.h"
#include "LoopbackClient.h"
#include "app/AppGlobals.h"
#include "app/Quilvane2Dlg.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "remote/IRWebInterface.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>
#include <thread>

// The web server of these benchmarks serves its pages at /QVN4Web: a POST of the query on the connection.
inline bool PostToPages(int fd, const QByteArray& abQuery)
{
    const QByteArray abRequest =
        "POST /QVN4Web" + abQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    return send(fd, abRequest.constData(), size_t(abRequest.size()), MSG_NOSIGNAL) == abRequest.size();
}

// A "Power" button on the device that sends its command signal.
inline CUserButton* AddSendButton(CIRDevice* device)
{
    auto* button = new CUserButton;
    button->SetDevice(device);
    device->AddItem(button);
    button->CreateButton(device, QStringLiteral("Power"), 0, RECT{30, 24, 90, 48}, -1, -1, -1);
    button->m_nAction = ACTION_SEND;
    button->m_sigCommand.SetName(QStringLiteral("Power"));
    return button;
}

// The main window with a sending button on its first device and the web server, made and deleted on the
// user-interface thread. A benchmark's own button host goes in once the window is made, which sets its own.
struct WindowBench {
    CQuilvane2Dlg* dlg = nullptr;
    CIRWebInterface* web = nullptr;
    CUserButton* button = nullptr;

    void MakeWindow()
    {
        dlg = new CQuilvane2Dlg;
        dlg->Create();
    }
    // The button, registered for clicks by GUID, and the web server on a free loopback port.
    void AddButtonAndServer()
    {
        button = AddSendButton(dlg->GetDevice(0));
        dlg->RemoteTriggers().Register(button, 1);
        web = new CIRWebInterface(*dlg);
        web->Start(QStringLiteral("http://127.0.0.1"), QStringLiteral("0"), QStringLiteral("QVN4Web"));
    }
    void Delete()
    {
        delete web;
        dlg->RemoteTriggers().Register(button, 0);
        delete dlg;
    }
};

// setUp and tearDown run on the user-interface thread, before and after the benchmarks.
inline int RunBesideEventLoop(int argc, char** argv, const std::function<void()>& setUp,
                              const std::function<void()>& tearDown)
{
    CBenchProgram program(argc, argv);
    g_strDataFolder = program.DataFolder();
    setUp();
    std::thread runner([] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit);
    });
    QApplication::exec();
    runner.join();
    tearDown();
    benchmark::Shutdown();
    return 0;
}
