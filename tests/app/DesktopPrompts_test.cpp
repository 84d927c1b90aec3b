#include "app/Prompts.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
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
