#pragma once
// Rules every editing dialog shares, without widgets: which help context the help key opens and when Return
// in a property page acts as OK.
#include "platform/WinTypes.h"

#include <Qt>

// The help context of a dialog is this plus its help topic, which is its template id unless listed below.
constexpr DWORD kDialogHelpBase = 0x20000;
// The "Properties" sheet's own topic, opened as it stands while it shows no appearance or device page.
constexpr DWORD kPropertiesSheetHelp = 0x101;

// Help topics of dialogs whose topic is not their template id.
constexpr UINT kHelpTopicPropSheetUserButton = 126;
constexpr UINT kHelpTopicPropSheetStateGroup = 382;
constexpr UINT kHelpTopicPropSheetButtonGroup = 638;
constexpr UINT kHelpTopicActivatorEditor = 752;
constexpr UINT kHelpTopicMacroEditor = 753;
constexpr UINT kHelpTopicClusterEditor = 754;
constexpr UINT kHelpTopicTimerEventSchedule = 496;
constexpr UINT kHelpTopicTimeTriggerSummary = 497;
constexpr UINT kHelpTopicKeyTriggerViewer = 498;
constexpr UINT kHelpTopicStateButtonViewer = 499;
constexpr UINT kHelpTopicButtonReferencesViewer = 500;
constexpr UINT kHelpTopicStateShiftDelayPage = 122;
constexpr UINT kHelpTopicDelayTimePrompt = 136;
constexpr UINT kHelpTopicColorSwatch = 762;
constexpr UINT kHelpTopicPrintDialog = 814;
constexpr UINT kHelpTopicWindowShapePrompt = 824;

constexpr DWORD DialogHelpContext(UINT helpTopic)
{
    return kDialogHelpBase + helpTopic;
}

// The "Properties" sheet's help context for the template of the page it shows (0: none shown): the page's own
// topic for the appearance and device pages (templates 157 to 163, 159 sharing 157's), else the sheet's.
DWORD PropertiesSheetHelpContext(UINT pageTemplateId);

// The control a key goes to, as far as Return is concerned.
enum class KeyTarget {
    Other,                   // no edit box
    SingleLineEdit,          // a one-line edit box
    MultiLineEdit,           // a multi-line edit box that leaves Return to its dialog
    MultiLineEditWantsReturn // a multi-line edit box that takes Return as a new line
};

// Whether the page has an OK control (control 1), and its state.
enum class PageOkControl { None, Enabled, Disabled };

// Whether a key press in a property page acts as the sheet's OK (and is consumed): Return (or keypad Enter)
// without Ctrl, in a multi-line edit box that leaves Return to its dialog, on a page whose OK control is
// enabled or missing. Otherwise the key takes its normal course.
bool ReturnActsAsOk(int key, Qt::KeyboardModifiers modifiers, KeyTarget target, PageOkControl ok);
