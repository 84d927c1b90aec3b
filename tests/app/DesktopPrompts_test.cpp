#include "app/Prompts.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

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

// A dialog whose parent is another window (the main window, for one opened from the property sheet) ends with
// the focus back in the window it was opened from, so that the next key goes there.
TEST(DesktopPrompts, ADialogGivesTheFocusBackToTheWindowItWasOpenedFrom)
{
    SetPrompts(nullptr);
    QWidget main;
    QWidget sheet;
    main.show();
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    for (const bool bOwnerModal : {false, true}) {
        SCOPED_TRACE(bOwnerModal);
        QDialog dialog(&main);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QApplication::activeWindow() == &dialog)
                dialog.done(IDCANCEL);
        });
        closer.start(10);
        QTimer::singleShot(10000, &dialog, [&] { dialog.done(-1); }); // never hangs the test
        EXPECT_EQ(bOwnerModal ? Prompts().RunOwnerModal(dialog) : Prompts().RunModal(dialog), IDCANCEL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &sheet; }, 2000))
            << (QApplication::activeWindow() == &main ? "the dialog's parent" : "another window") << " is active";
    }
}
