#pragma once
// The "Color" page of the "Button Appearance" sheet (the button's own fill and text colours, applied at once),
// and the registration that makes the panels' appearance commands run the sheet ("Text", "Icon", "Color") on a
// button and the "ButtonGroup Appearance" dialog on a group.
#include "editors/DialogPropSheet.h"

#include <array>

class CColorEntries;
class CUserButton;

class CTabPropButtonLabelColor : public CDialogPropSheet
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 163;
    // By entry (0 fill, 1 text; colour selector entry + 1): swatch, Set and Clear.
    static constexpr std::array<UINT, 2> kSwatchIds{1209, 1208};
    static constexpr std::array<UINT, 2> kSetIds{1213, 1002};
    static constexpr std::array<UINT, 2> kClearIds{1012, 1212};

    explicit CTabPropButtonLabelColor(QWidget* parent = nullptr);

    void LoadFromButton(CUserButton* button);
    BOOL UpdatePage(BOOL bSave) override;

    CUserButton* m_pButton = nullptr;

private:
    CColorEntries* m_pEntries;
};

// Makes the button's appearance command run the "Button Appearance" sheet and the group's the "ButtonGroup
// Appearance" dialog.
void RegisterAppearanceEditors();
