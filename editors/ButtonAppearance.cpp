/*
 * Registers two callbacks that edit how a button or a group looks, and builds the colour page one
 * of them uses. The button callback loads three pages from the same button, adds them to a tabbed
 * sheet and runs it; the group callback runs a single dialog. Both return true only when the user
 * ends with OK.
 */
#include "editors/ButtonAppearance.h"

#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "editors/ColorEntries.h"
#include "editors/GroupLabelDialog.h"
#include "editors/LabelIconPage.h"
#include "editors/LabelTextPage.h"
#include "editors/TabbedPropSheet.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace
{
constexpr UINT IDS_COLOR = 2242;
constexpr UINT IDS_TEXT = 2253;
constexpr UINT IDS_ICON = 2254;
constexpr UINT IDS_BUTTON_APPEARANCE = 2255;
} // namespace

CTabPropButtonLabelColor::CTabPropButtonLabelColor(QWidget* parent)
    : CDialogPropSheet(IDD, parent), m_pEntries(new CColorEntries(this, 0))
{
    auto* layout = new QVBoxLayout(this);
    const char* const titles[] = {"Fill Color", "Text Color"};
    // titles is indexed along with the id arrays and so needs one title for each swatch; the row
    // data numbers the entries from 1.
    for (size_t entry = 0; entry < kSwatchIds.size(); ++entry) {
        auto* frame = new QGroupBox(QString::fromLatin1(titles[entry]), this);
        auto* grid = new QGridLayout(frame);
        m_pEntries->AddRow(grid, 0, {kSwatchIds[entry], kSetIds[entry], kClearIds[entry], DWORD(entry + 1)},
                           QStringLiteral("Use Default"));
        layout->addWidget(frame);
    }
}

void CTabPropButtonLabelColor::LoadFromButton(CUserButton* button)
{
    m_pButton = button;
    m_pEntries->Load(button);
}

BOOL CTabPropButtonLabelColor::UpdatePage(BOOL bSave)
{
    // With bSave set nothing is done here and success is reported.
    if (!bSave)
        m_pEntries->Refresh();
    return true;
}

void RegisterAppearanceEditors()
{
    APPEARANCE_EDITORS editors;
    editors.button = [](CQuilvaneButton* object) -> BOOL {
        // A null object or one that is not a user button gives null here, so no sheet opens.
        auto* button = dynamic_cast<CUserButton*>(object);
        if (!button)
            return 0;
        CTabbedPropSheet sheet;
        CTabPropButtonLabelText text;
        text.LoadFromButton(button);
        CTabPropButtonLabelIcon icon;
        icon.LoadFromButton(button);
        CTabPropButtonLabelColor color;
        color.LoadFromButton(button);
        // The sheet is given the pages' addresses, so they must stay in scope until RunModal
        // returns.
        sheet.AddPage(&text, LoadResString(IDS_TEXT));
        sheet.AddPage(&icon, LoadResString(IDS_ICON));
        sheet.AddPage(&color, LoadResString(IDS_COLOR));
        sheet.SetAnchor(button->GetLayoutRect(1), LoadResString(IDS_BUTTON_APPEARANCE));
        return sheet.RunModal() == IDOK;
    };
    editors.group = [](CButtonGroup* group) -> BOOL {
        CTabLabel dialog(g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr);
        dialog.LoadFromGroup(group);
        return Prompts().RunModal(dialog) == IDOK;
    };
    SetAppearanceEditors(std::move(editors));
}
