// The program's start-up and shutdown as main.cpp runs them, around the plain main window, with a journal
// of what happens (QVN4_TEST_JOURNAL, one line each): "run <pid> <arguments>" when the main window runs,
// "restored <pid> <shown>" when a later start restored it. While the counter file QVN4_TEST_RESTARTS holds
// a number above 0, the main window takes one off and ends at once asking for a restart; otherwise it runs
// until it is restored (then it ends) or for at most a minute.
#include "apphost/PlainMainWindow.h"
#include "app/Quilvane2App.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

namespace
{

constexpr int kLongestRunMs = 60000;

void Journal(const QString& line)
{
    QFile file(qEnvironmentVariable("QVN4_TEST_JOURNAL"));
    if (file.open(QIODevice::Append))
        file.write((line + '\n').toUtf8());
}

// Takes one restart off the counter; FALSE when none is left.
bool TakeRestart()
{
    QFile file(qEnvironmentVariable("QVN4_TEST_RESTARTS"));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const int left = file.readAll().trimmed().toInt();
    if (left <= 0)
        return false;
    file.resize(0);
    file.write(QByteArray::number(left - 1));
    return true;
}

class CJournalledWindow : public CPlainMainWindow
{
public:
    CJournalledWindow(QStringList arguments) : CPlainMainWindow(theApp.m_strTitle), m_arguments(arguments) {}

    void DoModal() override
    {
        Journal(QStringLiteral("run %1 %2").arg(QCoreApplication::applicationPid()).arg(m_arguments.join('|')));
        if (TakeRestart()) {
            theApp.m_bRestart = true;
            return;
        }
        QTimer::singleShot(kLongestRunMs, Window(), &QDialog::reject);
        Window()->showMinimized();
        CPlainMainWindow::DoModal();
    }

    void Restore() override
    {
        CPlainMainWindow::Restore();
        const bool shown = Window()->isVisible() && !Window()->isMinimized();
        Journal(
            QStringLiteral("restored %1 %2").arg(QCoreApplication::applicationPid()).arg(shown ? "shown" : "hidden"));
        Window()->accept();
    }

private:
    QStringList m_arguments;
};

} // namespace

int main(int argc, char** argv)
{
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine.append(QString::fromLocal8Bit(argv[i]));
    QApplication app(argc, argv);
    commandLine[0] = QCoreApplication::applicationFilePath();
    const QStringList arguments = commandLine.mid(1);
    theApp.SetMainWindowFactory([arguments] { return std::make_unique<CJournalledWindow>(arguments); });
    theApp.InitInstance(commandLine);
    return theApp.m_nExitCode;
}
