/*
 * Follows the wait box through its lifetime, with the application's override cursor checked
 * before, during and after. The inner block sets that lifetime: its closing brace destroys the
 * box, and the cursor must go with it.
 */
#include "app/InitWaitDialog.h"

#include "support/QtPrinters.h"

#include <QGuiApplication>
#include <QLabel>
#include <gtest/gtest.h>

TEST(InitWaitDialog, ShowsItsLinesAndTheWaitCursorWhileItExists)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CInitWaitDialog box;
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(box.windowTitle(), "Quilvane");
        EXPECT_EQ(box.parentWidget(), nullptr);
        EXPECT_FALSE(box.windowFlags() & Qt::WindowSystemMenuHint);
        box.SetText(QStringLiteral("Initializing Hardware..."));
        box.BringToFront();
        // The changeable line is found by its object name, "1205"; the fixed one below has to be
        // found by its text.
        auto* line = box.findChild<QLabel*>(QStringLiteral("1205"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), "Initializing Hardware...");
        bool fixedLine = false;
        for (const QLabel* label : box.findChildren<QLabel*>())
            fixedLine |= label->text() == "Initializing -- Please Wait...";
        EXPECT_TRUE(fixedLine);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
