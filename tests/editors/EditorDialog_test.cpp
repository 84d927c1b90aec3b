#include "MainDlgHarness.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "editors/DialogRules.h"
#include "editors/ButtonListEditor.h"
#include "editors/EditorDialog.h"
#include "editors/WindowShapeDialog.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <memory>

namespace
{
// An editing dialog with one edit box, so keys have a control to go to.
class CPlainEditor : public CEditorDialog
{
public:
    CPlainEditor(UINT templateId, UINT helpTopic = 0, Registration registration = Registration::WithMainWindow)
        : CEditorDialog(templateId, nullptr, helpTopic, registration)
    {
        (new QVBoxLayout(this))->addWidget(edit);
    }
    QLineEdit* edit = new QLineEdit(this);
};
} // namespace

// Four dialogs are tracked; the fifth is not, so the open property sheet is usable again as soon as the four
// have closed, and ending the registered dialogs leaves the fifth open.
TEST(EditorDialog, AFifthDialogIsNotRegistered)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CScopedPropSheet open;
    std::array<std::unique_ptr<CPlainEditor>, 5> dialogs;
    for (UINT i = 0; i < dialogs.size(); ++i) {
        dialogs[i] = std::make_unique<CPlainEditor>(138 + i);
        dialogs[i]->show();
    }
    EXPECT_FALSE(open.sheet.isEnabled());

    h.dlg->CloseDialogsAndLeaveLearnMode();
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_FALSE(dialogs[i]->isVisible()) << i;
        EXPECT_EQ(dialogs[i]->result(), IDCANCEL) << i;
    }
    EXPECT_TRUE(dialogs[4]->isVisible());
    EXPECT_TRUE(open.sheet.isEnabled());
}

TEST(EditorDialog, ADialogThatDoesNotRegisterTakesNoSlot)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CScopedPropSheet open;
    CPlainEditor prompt(136, kHelpTopicDelayTimePrompt, CEditorDialog::Registration::None);
    prompt.show();
    EXPECT_TRUE(open.sheet.isEnabled());
    CPlainEditor registered(132);
    registered.show();
    EXPECT_FALSE(open.sheet.isEnabled());
    registered.reject();
    EXPECT_TRUE(open.sheet.isEnabled());
}

// The help key opens 0x20000 plus the dialog's topic: its template id unless it has a topic of its own.
TEST(EditorDialog, TheHelpKeyOpensTheDialogsTopic)
{
    QStringList journal;
    CFakePrompts prompts(&journal);
    const struct {
        UINT templateId;
        UINT topic;
        DWORD context;
    } cases[] = {
        {114, 0, 0x20000 + 114},
        {138, 0, 0x20000 + 138},
        {751, kHelpTopicActivatorEditor, 0x20000 + 752},
        {126, kHelpTopicPropSheetStateGroup, 0x20000 + 382},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateId);
        CPlainEditor dialog(c.templateId, c.topic, CEditorDialog::Registration::None);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QTest::keyClick(dialog.edit, Qt::Key_F1);
        EXPECT_EQ(prompts.helpContexts, QList<DWORD>{c.context});
        prompts.helpContexts.clear();
    }
}

// Prompts with a help topic of their own; neither registers with the main window, so an open property sheet
// stays usable.
TEST(EditorDialog, PromptsWithTopicsOfTheirOwn)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CScopedPropSheet open;
    const struct {
        const char* what;
        std::function<std::unique_ptr<CEditorDialog>()> make;
        DWORD context;
    } cases[] = {
        {"delay time", [] { return std::make_unique<CClickDelayTimeDialog>(90, 0, nullptr); }, 0x20000 + 136},
        {"window shape", [] { return std::make_unique<CSetAspectDialog>(1, nullptr); }, 0x20000 + 824},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CEditorDialog> dialog = c.make();
        dialog->show();
        EXPECT_TRUE(open.sheet.isEnabled());
        QApplication::setActiveWindow(dialog.get());
        QTest::keyClick(dialog.get(), Qt::Key_F1);
        EXPECT_EQ(h.prompts.helpContexts, QList<DWORD>{c.context});
        h.prompts.helpContexts.clear();
    }
}

// Callers read IDOK and IDCANCEL, also when the dialog ends by a key or its close box.
TEST(EditorDialog, TheDialogEndsWithOkOrCancel)
{
    const struct {
        const char* how;
        std::function<void(CPlainEditor&)> end;
        int result;
    } cases[] = {
        {"accepted", [](CPlainEditor& d) { d.accept(); }, IDOK},
        {"Escape", [](CPlainEditor& d) { QTest::keyClick(d.edit, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](CPlainEditor& d) { d.close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CPlainEditor dialog(114, 0, CEditorDialog::Registration::None);
        dialog.show();
        c.end(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST(EditorDialog, RefusalsAndMessagesGoThroughThePrompts)
{
    QStringList journal;
    CFakePrompts prompts(&journal);
    prompts.answer = IDYES;
    CEditorDialog::Refuse();
    EXPECT_EQ(journal, QStringList{"beep"});
    EXPECT_EQ(CEditorDialog::ShowMessage(2255, MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(prompts.boxes.size(), 1);
    EXPECT_EQ(prompts.boxes[0].text, "Button Appearance");
    EXPECT_EQ(prompts.boxes[0].caption, theApp.m_strTitle);
    EXPECT_EQ(prompts.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
}
