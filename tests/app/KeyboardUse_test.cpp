// The program-wide keyboard rules on real widgets, with the keys and clicks going through the application as
// the window system's do.
#include "app/KeyboardUse.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

class KeyboardUseTest : public ::testing::Test
{
protected:
    void SetUp() override { qApp->installEventFilter(&m_use); }

    CKeyboardUse m_use;
};

} // namespace

// Return and Enter click the push button with the focus, not the dialog's default; with Ctrl held nothing is
// clicked, and a button that is the default itself is clicked once, by Qt.
TEST_F(KeyboardUseTest, APushButtonWithTheFocusTakesReturn)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers held;
        bool onDefault; // the focus on the default button
        int toolClicks;
        int okClicks;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, false, 1, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, 0, 0},
        {"Return on the default", Qt::Key_Return, Qt::NoModifier, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* tool = new QPushButton(QStringLiteral("Scope"), &dialog);
        tool->setAutoDefault(false);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        auto* row = new QHBoxLayout(&dialog);
        row->addWidget(tool);
        row->addWidget(ok);
        const QSignalSpy toolClicks(tool, &QPushButton::clicked);
        const QSignalSpy okClicks(ok, &QPushButton::clicked);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QPushButton* focused = c.onDefault ? ok : tool;
        focused->setFocus();
        ASSERT_TRUE(focused->hasFocus());
        QTest::keyClick(focused, c.key, c.held);
        EXPECT_EQ(toolClicks.count(), c.toolClicks);
        EXPECT_EQ(okClicks.count(), c.okClicks);
    }
}

// After a key, a menu comes up with its first item that can be chosen highlighted (past a greyed item and a
// separator), a submenu left closed; after a click, with none.
TEST_F(KeyboardUseTest, AMenuOpenedByKeysHighlightsItsFirstItem)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    for (const bool byKeys : {true, false}) {
        SCOPED_TRACE(byKeys ? "by keys" : "by a click");
        if (byKeys)
            QTest::keyClick(&owner, Qt::Key_Menu);
        else
            QTest::mouseClick(&owner, Qt::RightButton);
        EXPECT_EQ(LastInputWasKey(), byKeys);
        QMenu menu;
        menu.addAction(QStringLiteral("Paste"))->setEnabled(false);
        menu.addSeparator();
        QMenu* insert = menu.addMenu(QStringLiteral("Insert New"));
        insert->addAction(QStringLiteral("TV"));
        menu.popup(owner.mapToGlobal(QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        if (byKeys) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return menu.activeAction() != nullptr; }));
            EXPECT_EQ(menu.activeAction(), insert->menuAction());
        } else {
            QCoreApplication::processEvents(); // what the showing posted
            EXPECT_EQ(menu.activeAction(), nullptr);
        }
        EXPECT_FALSE(insert->isVisible());
        menu.hide();
    }
}
