#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "remote/IRWebInterface.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The command line as given: a relaunch passes it on whole, options that Qt takes for itself included.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine.append(QString::fromLocal8Bit(argv[i]));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quilvane2"));
    commandLine[0] = QCoreApplication::applicationFilePath();
    theApp.SetMainWindowFactory([] {
        auto dlg = std::make_unique<CQuilvane2Dlg>();
        dlg->SetWebInterfaceFactory([](CQuilvane2Dlg& window) { return std::make_unique<CIRWebInterface>(window); });
        return dlg;
    });
    theApp.InitInstance(commandLine);
    return 0;
}
