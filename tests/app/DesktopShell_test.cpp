/*
 * Opens real modal windows and drives them from inside. A modal call does not return until its
 * window closes, so a test arms WhenModal first and then opens the window, whose own event loop
 * fires the poll timer and runs the check. Unless the window closes itself, the check has to get
 * it closed or the test hangs. The process test has no window and waits for a file its child
 * writes.
 */
#include "app/DesktopShell.h"
#include "apphost/PlainMainWindow.h"

#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

// Runs check on the modal window once it is up; a window still open after 20 s is closed as a failure.
template <typename Window> void WhenModal(std::function<void(Window*)> check)
{
    // On the heap because WhenModal returns before the window opens; the handler copies the
    // pointer and the clock for the same reason.
    auto* poll = new QTimer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, check] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window && clock.elapsed() < 20000)
            return;
        // Stopped before the check, which may return with the window still open, as in
        // PlainBoxWaitsForTheUser; the timer would otherwise run it again 10 ms later.
        poll->stop();
        poll->deleteLater();
        if (!window) {
            ADD_FAILURE() << "no modal window came up";
            return;
        }
        check(window);
    });
    poll->start(10);
}

} // namespace

TEST(DesktopShell, FailureBoxClosesItself)
{
    CDesktopShell shell;
    bool seen = false;
    // Presses nothing, so MessageBox returns only if the box closes itself.
    WhenModal<QMessageBox>([&seen](QMessageBox* box) {
        seen = true;
        EXPECT_EQ(box->text(), "Dongle init failed!");
        EXPECT_EQ(box->windowTitle(), "Error: Dongle 1 - Tira2");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->parentWidget(), nullptr);
    });
    shell.MessageBox("Dongle init failed!", "Error: Dongle 1 - Tira2", MsgIcon::Exclamation, 1000);
    EXPECT_TRUE(seen);
}

TEST(DesktopShell, PlainBoxWaitsForTheUser)
{
    CDesktopShell shell;
    QElapsedTimer clock;
    clock.start();
    WhenModal<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        QTimer::singleShot(400, box, [box] { box->button(QMessageBox::Ok)->click(); });
    });
    shell.MessageBox("Problem accessing Registry!!\n", "Quilvane2", MsgIcon::Stop);
    EXPECT_GE(clock.elapsed(), 400);
}

TEST(DesktopShell, ConfigPromptStartsInTheDataFolder)
{
    QTemporaryDir data;
    QFile(data.filePath("mine.cfg")).open(QIODevice::WriteOnly);
    CDesktopShell shell;
    WhenModal<QFileDialog>([&data](QFileDialog* dialog) {
        EXPECT_EQ(dialog->directory().absolutePath(), data.path());
        EXPECT_EQ(dialog->nameFilters(), QStringList("QVN4 Config (*.cfg)"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // A file name edit that has the focus keeps what it holds against selectFile, as if the user typed.
        if (QWidget* focus = dialog->focusWidget())
            focus->clearFocus();
        dialog->selectFile(data.filePath("mine.cfg"));
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept checks the choice
    });
    EXPECT_EQ(shell.PickConfigFile(data.path()), data.filePath("mine.cfg"));

    WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(shell.PickConfigFile(data.path()), QString());
}

TEST(DesktopShell, ProcessStartsDetachedInTheCurrentFolder)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    CDesktopShell shell;
    // sh takes the word after the script as $0 and the marker as $1, so the path is never parsed
    // as script text.
    ASSERT_TRUE(shell.StartProcess("/bin/sh", {"-c", "pwd > \"$1\"", "sh", marker}));
    // Waits up to 500 x 20 ms = 10 s for content, not existence: the redirection creates the file
    // empty before pwd writes to it.
    for (int i = 0; i < 500 && QFile(marker).size() == 0; ++i)
        QThread::msleep(20);
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(file.readAll()).trimmed(), QDir::currentPath());
    EXPECT_FALSE(shell.StartProcess(dir.filePath("no such program"), {}));
}

TEST(PlainMainWindow, RestoreBringsItBack)
{
    CPlainMainWindow window("Quilvane");
    ASSERT_NE(window.Window(), nullptr);
    EXPECT_EQ(window.Window()->windowTitle(), "Quilvane");
    bool restored = false;
    WhenModal<QDialog>([&](QDialog* dialog) {
        EXPECT_EQ(dialog, window.Window());
        dialog->showMinimized();
        window.Restore();
        // Read before accept, which hides the dialog and would make this false.
        restored = dialog->isVisible() && !dialog->isMinimized();
        dialog->accept();
    });
    window.DoModal();
    EXPECT_TRUE(restored);

    window.DestroyWindow();
    EXPECT_EQ(window.Window(), nullptr);
    window.Restore(); // nothing left to restore
    // No check is armed here, so a dialog opened after DestroyWindow would have nothing to close
    // it and the call would not return.
    window.DoModal();
}
