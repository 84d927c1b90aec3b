/*
 * Decides both rules from the arguments alone and keeps no state, so callers first turn their
 * widgets into ids and enum values.
 */
#include "editors/DialogRules.h"

namespace
{
constexpr UINT kFirstSheetPageTopic = 157;
constexpr UINT kLastSheetPageTopic = 163;
constexpr UINT kLabelTextPageSibling = 159; // shares the label text page's topic
} // namespace

DWORD PropertiesSheetHelpContext(UINT pageTemplateId)
{
    if (pageTemplateId < kFirstSheetPageTopic || pageTemplateId > kLastSheetPageTopic)
        return kPropertiesSheetHelp;
    // Template 160 gives 0x20000 + 160 = 0x200A0, while 159 gives 0x2009D, the same as 157.
    return DialogHelpContext(pageTemplateId == kLabelTextPageSibling ? kFirstSheetPageTopic : pageTemplateId);
}

bool ReturnActsAsOk(int key, Qt::KeyboardModifiers modifiers, KeyTarget target, PageOkControl ok)
{
    const bool bReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    return bReturn && !(modifiers & Qt::ControlModifier) && target == KeyTarget::MultiLineEdit &&
           ok != PageOkControl::Disabled;
}
