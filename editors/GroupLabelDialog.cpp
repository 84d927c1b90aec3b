/*
 * Builds the appearance dialog of a button group and writes each accepted edit straight into the
 * group. LoadFromGroup must run before the dialog is shown, since OnOpen fills the controls from
 * the label, rectangle and group it stored. From then on the two change handlers pass edits on and
 * refresh the group's view, while the colour rows work through CColorEntries.
 */
#include "editors/GroupLabelDialog.h"

#include "editors/ColorEntries.h"
#include "editors/DataCheck.h"
#include "panels/ButtonGroup.h"
#include "platform/ResString.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace
{
constexpr UINT IDS_TIP_LABEL = 2078;
constexpr UINT IDS_TIP_LIMIT = 2079;
} // namespace

CTabLabel::CTabLabel(QWidget* parent)
    : CEditorDialog(IDD, parent), m_edLabel(new QLineEdit(this)), m_slLimit(new QSlider(Qt::Horizontal, this)),
      m_pEntries(new CColorEntries(this, 1))
{
    setWindowTitle(QStringLiteral("ButtonGroup Appearance"));
    m_edLabel->setObjectName(QString::number(IDC_LABEL));
    m_edLabel->setToolTip(LoadResString(IDS_TIP_LABEL));
    m_slLimit->setObjectName(QString::number(IDC_TEXT_SIZE_LIMIT));
    m_slLimit->setToolTip(LoadResString(IDS_TIP_LIMIT));
    m_slLimit->setRange(0, kLargestFont);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QFormLayout;
    label->addRow(QStringLiteral("Group Label:"), m_edLabel);
    layout->addLayout(label);
    auto* limit = new QGroupBox(QStringLiteral("ButtonGroup Buttons Best-Fit Text Size Limit"), this);
    (new QVBoxLayout(limit))->addWidget(m_slLimit);
    layout->addWidget(limit);
    const char* const frames[] = {"ButtonGroup Custom Colors", "Button Default Colors"};
    for (int group = 0; group < 2; ++group) {
        auto* frame = new QGroupBox(QString::fromLatin1(frames[group]), this);
        auto* grid = new QGridLayout(frame);
        // Text above fill, as in the device's colour tab.
        for (int kind = 1; kind >= 0; --kind) {
            // Group 1 with kind 1, the text default of the buttons, is entry 3: ids 1216, 1004 and
            // 1218, last value 18, in grid row 0.
            const int entry = 2 * group + kind;
            m_pEntries->AddRow(grid, 1 - kind,
                               {kSwatchIds[entry], kSetIds[entry], kClearIds[entry], DWORD(group * 16 + kind + 1)},
                               QStringLiteral("Not Set"));
        }
        layout->addWidget(frame);
    }
    layout->addLayout(OkCancelRow());

    connect(m_edLabel, &QLineEdit::textChanged, this, [this] { OnLabelChanged(); });
    connect(m_slLimit, &QSlider::valueChanged, this, [this] { OnLimitMoved(); });
}

// The group must not be null. Its rectangle is copied here, so a later move of the group does not
// shift the dialog.
void CTabLabel::LoadFromGroup(CButtonGroup* group)
{
    m_pGroup = group;
    m_strLabel = group->GetName(-1);
    m_rcAnchor = group->GetLayoutRect(1);
    m_pEntries->Load(group);
}

// With an anchor right edge of 500 and a width of 300 the dialog starts at x 350. An empty anchor
// skips the move, and the base class then docks the dialog beside the main window.
void CTabLabel::OnOpen()
{
    // Centred on the group's right edge, below it, as it is: the work area is not looked at.
    if (m_rcAnchor.right > m_rcAnchor.left && m_rcAnchor.bottom > m_rcAnchor.top)
        move(m_rcAnchor.right - width() / 2, m_rcAnchor.bottom);
    // setText and setValue emit their change signals at once; the flag keeps these from being
    // written back to the group as edits.
    m_bFilling = true;
    // Typing stops at the limit; a longer label kept from before is refused when taken.
    m_edLabel->setMaxLength(m_strLabel.size() <= kMaxLabelChars ? kMaxLabelChars : 32767);
    // The maximum length has to be set first, because QLineEdit cuts its text to the limit: a
    // 30-character label would shrink to 25.
    m_edLabel->setText(m_strLabel);
    m_slLimit->setValue(m_pGroup ? m_pGroup->GetTextSizeLimit() : kLargestFont);
    m_bFilling = false;
    m_pEntries->Refresh();
}

void CTabLabel::OnLabelChanged()
{
    if (m_bFilling || !m_pGroup || !TakeText(m_edLabel, kMaxLabelChars, &m_strLabel))
        return;
    m_pGroup->SetLabel(m_strLabel);
    m_pGroup->RefreshView(0);
}

// The label is taken here too, so while it is refused a new limit does not reach the group.
void CTabLabel::OnLimitMoved()
{
    if (m_bFilling || !m_pGroup || !TakeText(m_edLabel, kMaxLabelChars, &m_strLabel))
        return;
    m_pGroup->m_nTextSizeLimit = m_slLimit->value();
    m_pGroup->RefreshView(1);
}
