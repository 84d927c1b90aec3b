/*
 * Passes a panel's requests on to editor callbacks held in file-level variables, and answers as if
 * nothing happened where no callback is set. A call goes through PanelHost() to the installed
 * host; methods that host leaves alone land here and look up the matching callback at that moment,
 * so registration may come before or after SetPanelHost. Callbacks belong to the program, not to
 * one host, and stay in place when the host changes.
 */
#include "panels/PanelHost.h"

#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

namespace
{
CPanelHost g_neutralHost;
// Holds a valid address from the start, and SetPanelHost turns null into the neutral host, so
// PanelHost() dereferences it without a test. An installed host must be taken out before it is
// destroyed.
CPanelHost* g_pHost = &g_neutralHost;
// Empty until registered. Calling an empty std::function throws std::bad_function_call, which is
// why the methods below test each one first.
IrSignalEditor g_irSignalEditor;
X10SignalEditor g_x10SignalEditor;
BUTTON_ACTION_EDITORS g_actionEditors;
Class2SignalEditor g_class2SignalEditor;
ButtonListEditor g_buttonListEditor;
PROPERTY_SHEET_EDITORS g_sheetEditors;
APPEARANCE_EDITORS g_appearanceEditors;
} // namespace

QImage CPanelHost::GetIconImage(int, int) const
{
    return {};
}

void CPanelHost::SelectTab(int, BOOL) {}

void CPanelHost::OpenMainMenu(int) {}

void CPanelHost::RunMacroEditor(CQuilvaneButton* button)
{
    // A button that is no CUserButton, or null, fails the cast and nothing runs. EditButtonList is
    // virtual, so a host that overrides it also changes what happens here.
    if (auto* owner = dynamic_cast<CUserButton*>(button))
        EditButtonList(ButtonListEdit::Macro, owner, &owner->m_macroSteps);
}

int CPanelHost::EditButtonList(ButtonListEdit kind, CObject* owner, CUserButtonArray* list)
{
    // A missing editor, owner or list reads as a cancelled dialog, so the editor can count on both
    // pointers being set.
    return g_buttonListEditor && owner && list ? g_buttonListEditor(kind, owner, list) : IDCANCEL;
}

BOOL CPanelHost::RunDeviceProperties(CIRDevice*)
{
    return 0;
}

BOOL CPanelHost::RunKeyTriggerCapture(CQuilvaneButton* button, DWORD& key)
{
    return g_actionEditors.keyTrigger ? g_actionEditors.keyTrigger(button, key) : 0;
}

BOOL CPanelHost::RunButtonAppearance(CQuilvaneButton* button)
{
    return g_appearanceEditors.button ? g_appearanceEditors.button(button) : 0;
}

BOOL CPanelHost::RunGroupAppearance(CButtonGroup* group)
{
    return g_appearanceEditors.group ? g_appearanceEditors.group(group) : 0;
}

BOOL CPanelHost::RunRunAction(CUserButton* button)
{
    return g_actionEditors.runProgram ? g_actionEditors.runProgram(button) : 0;
}

BOOL CPanelHost::RunKeyboardAction(CUserButton* button)
{
    return g_actionEditors.keyboard ? g_actionEditors.keyboard(button) : 0;
}

CObject* CPanelHost::GetPropSheetObject() const
{
    return g_sheetEditors.shown ? g_sheetEditors.shown() : nullptr;
}

void CPanelHost::ClosePropSheet()
{
    if (g_sheetEditors.close)
        g_sheetEditors.close();
}

void CPanelHost::OpenPropSheet(CQuilvaneButton* object)
{
    if (g_sheetEditors.open)
        g_sheetEditors.open(object);
}

BOOL CPanelHost::RunTimeSchedule(CQuilvaneButton* button)
{
    return g_sheetEditors.timeSchedule ? g_sheetEditors.timeSchedule(button) : 0;
}

void CPanelHost::GuidanceEvent(int, int) {}

void CPanelHost::Help(DWORD) {}

void CPanelHost::EditIrSignal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                              int band, int learnSlot, int codeSlot)
{
    if (g_irSignalEditor)
        g_irSignalEditor(button, signal, title, anchor, band, learnSlot, codeSlot);
}

void CPanelHost::EditX10Signal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                               int learnSlot, int band)
{
    // The slot comes before the band here, the reverse of EditIrSignal. Both are int, so the
    // compiler accepts them swapped.
    if (g_x10SignalEditor)
        g_x10SignalEditor(button, signal, title, anchor, learnSlot, band);
}

void CPanelHost::EditClass2Signal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                                  int learnSlot)
{
    if (g_class2SignalEditor)
        g_class2SignalEditor(button, signal, title, anchor, learnSlot);
}

CPanelHost& PanelHost()
{
    return *g_pHost;
}

void SetPanelHost(CPanelHost* host)
{
    // References taken from PanelHost() earlier still point to the previous host. The wheel
    // remainder is a member of the host, so it does not carry over either.
    g_pHost = host ? host : &g_neutralHost;
}

void RegisterIrSignalEditor(IrSignalEditor editor)
{
    g_irSignalEditor = std::move(editor);
}

void RegisterX10SignalEditor(X10SignalEditor editor)
{
    g_x10SignalEditor = std::move(editor);
}

void SetButtonActionEditors(BUTTON_ACTION_EDITORS editors)
{
    g_actionEditors = std::move(editors);
}

void RegisterClass2SignalEditor(Class2SignalEditor editor)
{
    g_class2SignalEditor = std::move(editor);
}

void RegisterButtonListEditor(ButtonListEditor editor)
{
    g_buttonListEditor = std::move(editor);
}

void SetPropertySheetEditors(PROPERTY_SHEET_EDITORS editors)
{
    // Replaces the whole set: a member left empty in editors turns its call off, even if an
    // earlier set had filled it.
    g_sheetEditors = std::move(editors);
}

void SetAppearanceEditors(APPEARANCE_EDITORS editors)
{
    g_appearanceEditors = std::move(editors);
}
