/*
 * Starts the program along one of several paths, chosen from the command line before any window
 * system is touched. Information switches print and exit, a service-file switch runs with a core
 * application only, and a missing display ends with code 1. Otherwise the Qt application is
 * created, the main window factory, the key engine and the editors are registered, and
 * InitInstance takes over. The registrations come first because main returns with theApp's exit
 * code as soon as InitInstance is done.
 */
#include "app/ClickSink.h"
#include "app/CommandLine.h"
#include "app/DialogFrames.h"
#include "app/KeyEngine.h"
#include "app/KeyboardUse.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "editors/ButtonActionEditors.h"
#include "editors/ButtonAppearance.h"
#include "editors/ButtonListEditor.h"
#include "editors/ButtonPropSheet.h"
#include "editors/ButtonViewers.h"
#include "editors/Class2SetupDialog.h"
#include "editors/DevicePropTabs.h"
#include "editors/DongleSetupDialogs.h"
#include "editors/ProgramOptionsDialog.h"
#include "editors/ScopeDialog.h"
#include "editors/SignalSetupDialog.h"
#include "editors/UeiCodeDialogs.h"
#include "editors/WindowShapeDialog.h"
#include "editors/X10SetupDialog.h"
#include "platform/Settings.h"
#include "remote/AutomationServer.h"
#include "remote/IRWebInterface.h"
#include "remote/SatelliteMaster.h"
#include "remote/SatelliteSender.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // The command line as given: a relaunch passes it on whole, options that Qt takes for itself included.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine.append(QString::fromLocal8Bit(argv[i]));
    // Answered without a display, before Qt's window system starts (it aborts the process without one).
    for (const QString& argument : commandLine.mid(1)) {
        // The first switch that yields text ends the run with code 0, so a second information
        // switch is never answered.
        if (const QString text = InfoSwitchText(argument); !text.isEmpty()) {
            std::fputs(qUtf8Printable(text), stdout);
            return 0;
        }
    }
    // Only the first argument is looked at; value(1) gives an empty string when there is none,
    // where indexing would be out of range.
    if (IsServiceFileSwitch(commandLine.value(1))) {
        QCoreApplication core(argc, argv);
        // applicationFilePath needs an application object, so the first entry can become the full
        // path only after one has been constructed.
        commandLine[0] = QCoreApplication::applicationFilePath();
        theApp.InitInstance(commandLine);
        return theApp.m_nExitCode;
    }
    if (const QString reason = MissingDisplayReason(commandLine); !reason.isEmpty()) {
        std::fprintf(stderr,
                     "Quilvane2: no display: %s. Start it in a desktop session, under xvfb-run, or with "
                     "QT_QPA_PLATFORM=offscreen.\n",
                     qUtf8Printable(reason));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quilvane2"));
    KeepDialogFramesFixed();
    FollowKeyboardUse();
    commandLine[0] = QCoreApplication::applicationFilePath();
    // The lambda captures nothing: each call builds a new window and sets its three factories
    // before ownership passes to the caller. The inner factories receive the window as a
    // parameter, so they hold no pointer to it.
    theApp.SetMainWindowFactory([] {
        auto dlg = std::make_unique<CQuilvane2Dlg>();
        dlg->SetWebInterfaceFactory([](CQuilvane2Dlg& window) { return std::make_unique<CIRWebInterface>(window); });
        dlg->SetAutomationServerFactory([](CQuilvane2Dlg& window) {
            return std::make_unique<CAutomationServer>(window, WaitForClickedObject, QDBusConnection::sessionBus(),
                                                       [] { CancelMainClickSink(); });
        });
        dlg->SetSatelliteSenderFactory(
            [](CQuilvane2Dlg& window) { return std::make_unique<CSatelliteSender>(window); });
        return dlg;
    });
    theApp.SetKeyEngine(std::make_unique<CAppKeyEngine>());
    RegisterIrSignalSetup();
    RegisterX10SignalSetup();
    RegisterButtonActionEditors();
    RegisterClass2SignalSetup();
    RegisterDongleSetup();
    RegisterProgramOptions();
    // Reports the first satellite that answers. Both the count and the list are checked before
    // first() is used, and on false the caller's shape is left untouched.
    RegisterSetAspect([](SatelliteShape* first) {
        CSatelliteSettings settings;
        settings.strInterface = g_strSatelliteInterface;
        CQVN4Master master(settings, nullptr, nullptr, QString());
        QList<CQVN4Master::SatelliteInfo> found;
        if (master.MatchSatellites(&found) < 1 || found.isEmpty())
            return false;
        *first = {found.first().m_nWidth, found.first().m_nHeight, found.first().m_strId};
        return true;
    });
    RegisterQuickUeiSetup();
    RegisterDeviceProperties();
    RegisterButtonListEditors();
    RegisterButtonViewers();
    RegisterReceivedSignalScopeDialog();
    RegisterButtonPropSheet();
    RegisterAppearanceEditors();
    theApp.InitInstance(commandLine);
    return theApp.m_nExitCode;
}
