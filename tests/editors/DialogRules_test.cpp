/*
 * Checks two dialog rules by table: whether a key press counts as OK, judged from the key, its
 * modifiers, the control it goes to and the state of the page's OK control, and which help context
 * belongs to a properties page. Each row is independent of the others, and a failure prints the
 * inputs of its row.
 */
#include "editors/DialogRules.h"

#include <gtest/gtest.h>

TEST(DialogRules, ReturnActsAsOkOnlyInAMultiLineEditThatLeavesItToThePage)
{
    using K = KeyTarget;
    using P = PageOkControl;
    // The rows depart from one accepted case. Shift and the keypad modifier do not matter, but
    // Control refuses the key even together with Shift or the keypad. A page without an OK control
    // is treated like one whose OK is enabled; only a disabled one blocks.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        KeyTarget target;
        PageOkControl ok;
        bool expected;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, K::MultiLineEdit, P::None, true},
        {Qt::Key_Return, Qt::NoModifier, K::MultiLineEdit, P::Enabled, true},
        {Qt::Key_Enter, Qt::KeypadModifier, K::MultiLineEdit, P::None, true},
        {Qt::Key_Return, Qt::ShiftModifier, K::MultiLineEdit, P::None, true},
        {Qt::Key_Return, Qt::NoModifier, K::MultiLineEdit, P::Disabled, false},
        {Qt::Key_Return, Qt::ControlModifier, K::MultiLineEdit, P::None, false},
        {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, K::MultiLineEdit, P::Enabled, false},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, K::MultiLineEdit, P::None, false},
        {Qt::Key_Return, Qt::NoModifier, K::MultiLineEditWantsReturn, P::None, false},
        {Qt::Key_Return, Qt::NoModifier, K::SingleLineEdit, P::None, false},
        {Qt::Key_Return, Qt::NoModifier, K::Other, P::Enabled, false},
        {Qt::Key_Space, Qt::NoModifier, K::MultiLineEdit, P::None, false},
        {Qt::Key_Escape, Qt::NoModifier, K::MultiLineEdit, P::None, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReturnActsAsOk(c.key, c.modifiers, c.target, c.ok), c.expected)
            << "key " << c.key << " modifiers " << c.modifiers.toInt() << " target " << int(c.target) << " ok "
            << int(c.ok);
    }
}

// The appearance and device pages have topics of their own (the second label text page shares the first's);
// any other page, or none, opens the sheet's own topic without the dialog base.
TEST(DialogRules, ThePropertiesSheetsHelpFollowsThePageShown)
{
    // Page 157 is 0x9D, so its context is 0x2009D, and 159 gives the same one. Pages 156 and 164
    // lie just outside the range with topics and get 0x101 with nothing added.
    const struct {
        UINT page;
        DWORD context;
    } cases[] = {
        {157, 0x20000 + 157}, {158, 0x20000 + 158}, {159, 0x20000 + 157}, {160, 0x20000 + 160},
        {163, 0x20000 + 163}, {156, 0x101},         {164, 0x101},         {0, 0x101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PropertiesSheetHelpContext(c.page), c.context) << c.page;
}
