#pragma once
// "ButtonGroup Appearance": a group's label, the best-fit text size limit of its buttons, its own colours and
// the default colours of its buttons. Every change goes to the group at once; the group's appearance command
// puts it back on Cancel. Placed below the group, centred on its right edge.
#include "editors/EditorDialog.h"

#include <array>

class CButtonGroup;
class CColorEntries;
class QLineEdit;
class QSlider;

class CTabLabel : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 133;
    static constexpr UINT IDC_LABEL = 1058;
    static constexpr UINT IDC_TEXT_SIZE_LIMIT = 1220;
    static constexpr int kMaxLabelChars = 25;
    static constexpr int kLargestFont = 23;
    // Entries 2 x group + kind: group 0 the group's own colours, 1 its buttons' defaults; kind 0 fill, 1 text.
    static constexpr int kEntries = 4;
    static constexpr std::array<UINT, kEntries> kSwatchIds{1209, 1208, 1217, 1216};
    static constexpr std::array<UINT, kEntries> kSetIds{1213, 1002, 1219, 1004};
    static constexpr std::array<UINT, kEntries> kClearIds{1012, 1212, 1014, 1218};

    explicit CTabLabel(QWidget* parent = nullptr);

    void LoadFromGroup(CButtonGroup* group);

    CButtonGroup* m_pGroup = nullptr;
    RECT m_rcAnchor{}; // the group on the screen
    QString m_strLabel;

protected:
    void OnOpen() override;

private:
    void OnLabelChanged();
    void OnLimitMoved();

    QLineEdit* m_edLabel;
    QSlider* m_slLimit;
    CColorEntries* m_pEntries;
    bool m_bFilling = false;
};
