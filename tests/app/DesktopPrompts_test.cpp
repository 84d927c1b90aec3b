#include "app/Prompts.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

// The desktop's message box offers the buttons asked for and answers the one pressed.
TEST(DesktopPrompts, AnOkCancelBoxAnswersTheButtonPressed)
{
    SetPrompts(nullptr);
    const struct {
        QMessageBox::StandardButton press;
        int answer;
    } cases[] = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QStringList offered;
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            presser.stop();
            for (QAbstractButton* button : box->buttons())
                offered.append(button->text().remove('&'));
            box->button(c.press)->click();
        });
        presser.start(10);
        EXPECT_EQ(Prompts().MessageBox("Keep this signal?", "Quilvane2", MB_OKCANCEL | MB_ICONEXCLAMATION), c.answer);
        offered.sort();
        EXPECT_EQ(offered, QStringList({"Cancel", "OK"}));
    }
}

// A dialog whose parent is another window (the main window, for one opened from the property sheet) or none (a
// message box) ends with the focus back in the window it was opened from, so that the next key goes there.
TEST(DesktopPrompts, ADialogGivesTheFocusBackToTheWindowItWasOpenedFrom)
{
    SetPrompts(nullptr);
    QWidget main;
    QWidget sheet;
    main.show();
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QDialog dialog(&main);
    const struct {
        const char* what;
        std::function<int()> run;
        int answer;
    } runs[] = {
        {"modal", [&] { return Prompts().RunModal(dialog); }, IDCANCEL},
        {"owner-modal", [&] { return Prompts().RunOwnerModal(dialog); }, IDCANCEL},
        {"message box", [] { return Prompts().MessageBox("Out of range", "Properties", MB_OK); }, IDOK},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<QDialog*>(QApplication::activeWindow());
            if (auto* box = qobject_cast<QMessageBox*>(shown))
                box->button(QMessageBox::Ok)->click();
            else if (shown)
                shown->done(IDCANCEL);
        });
        closer.start(10);
        QTimer::singleShot(10000, &dialog, [&] { dialog.done(-1); }); // never hangs the test
        EXPECT_EQ(run.run(), run.answer);
        closer.stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &sheet; }, 2000))
            << (QApplication::activeWindow() == &main ? "the dialog's parent" : "another window") << " is active";
    }
}
