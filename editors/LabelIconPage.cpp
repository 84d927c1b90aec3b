/*
 * Lets the user pick a button's icon and icon size, with m_nImage and m_nIconSize as the state
 * between the controls and the button. Each handler changes one of the two and calls ApplyIcon,
 * which writes both to the button and then sets the controls from the result. m_bFilling is raised
 * while code moves the controls, so the slider's signal does not start another round.
 * LoadFromButton must have supplied a button before OnInitDialog runs.
 */
#include "editors/LabelIconPage.h"

#include "editors/IconListCtrl.h"
#include "panels/ButtonHost.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace
{
// The highest size index. The slider holds the negated index, so 0 is at its top and 6 at its
// bottom.
constexpr int kLargestSize = 6;

// The image that shows the icon code; -1 for none and for a code no image has.
int ImageOfCode(int code)
{
    const CButtonHost& host = ButtonHost();
    // Code -1 skips the search; if several images share a code, the lowest index wins.
    for (int image = 0; code != -1 && image < host.GetIconCount(); ++image) {
        if (host.ImageIndexToIconCode(image) == code)
            return image;
    }
    return -1;
}
} // namespace

CTabPropButtonLabelIcon::CTabPropButtonLabelIcon(QWidget* parent)
    : CDialogPropSheet(IDD, parent), m_lcIcons(Named(new CIconListCtrl(this), IDC_ICONS)),
      m_btnNoIcon(Named(new QPushButton(QStringLiteral("No Icon"), this), IDC_NO_ICON, 2068)),
      m_radios(new QButtonGroup(this)),
      m_rbBestFit(Named(new QRadioButton(QStringLiteral("Best Fit"), this), IDC_BEST_FIT, 2066)),
      m_rbCustom(Named(new QRadioButton(QStringLiteral("Custom"), this), IDC_CUSTOM, 2069)),
      m_slSize(Named(new QSlider(Qt::Vertical, this), IDC_ICON_SIZE, 2067))
{
    m_radios->addButton(m_rbBestFit, 0);
    m_radios->addButton(m_rbCustom, 1);
    // Keeps Return in the sheet from pressing this button and removing the icon.
    m_btnNoIcon->setAutoDefault(false);
    m_lcIcons->setMinimumSize(260, 200);
    auto* sizeFrame = new QGroupBox(QStringLiteral("Icon Size"), this);
    auto* size = new QVBoxLayout(sizeFrame);
    size->addWidget(m_rbBestFit);
    size->addWidget(m_rbCustom);
    size->addWidget(m_slSize, 1, Qt::AlignHCenter);
    auto* side = new QVBoxLayout;
    side->addWidget(m_btnNoIcon);
    side->addWidget(sizeFrame, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_lcIcons, 1);
    layout->addLayout(side);

    connect(m_lcIcons, &CIconListCtrl::iconClicked, this, [this] { OnIconClicked(); });
    connect(m_btnNoIcon, &QPushButton::clicked, this, [this] { OnNoIcon(); });
    connect(m_radios, &QButtonGroup::idClicked, this, [this](int id) { OnSizeRadio(id); });
    connect(m_slSize, &QSlider::valueChanged, this, [this] { OnSliderMoved(); });
}

void CTabPropButtonLabelIcon::LoadFromButton(CUserButton* button)
{
    m_pButton = button;
    m_nIconSize = button->GetIconSizeSetting();
    m_nImage = ImageOfCode(button->GetIconIndex());
}

void CTabPropButtonLabelIcon::OnInitDialog()
{
    // The other pages may have changed the icon since the sheet loaded this one.
    LoadFromButton(m_pButton);
    m_bFilling = true;
    m_slSize->setRange(-kLargestSize, 0);
    // The list must be filled before SelectImageItem can find the icon's row.
    m_lcIcons->Fill();
    m_bFilling = false;
    SelectImageItem();
    ApplyIcon();
}

void CTabPropButtonLabelIcon::showEvent(QShowEvent* event)
{
    CDialogPropSheet::showEvent(event);
    // The page can be shown before a button is set; LoadFromButton would dereference the null
    // pointer.
    if (!m_pButton)
        return;
    LoadFromButton(m_pButton);
    SelectImageItem();
    ApplyIcon();
}

void CTabPropButtonLabelIcon::SelectImageItem()
{
    // List rows start at image kFirstImage. item() returns null for a row outside the list, and
    // then nothing stays selected.
    QListWidgetItem* item = m_lcIcons->item(m_nImage - CIconListCtrl::kFirstImage);
    if (!item) {
        m_lcIcons->clearSelection();
        return;
    }
    m_lcIcons->setCurrentItem(item);
    item->setSelected(true);
    m_lcIcons->scrollToItem(item);
}

BOOL CTabPropButtonLabelIcon::UpdatePage(BOOL bSave)
{
    if (bSave) {
        m_nSizeRadio = m_rbCustom->isChecked() ? 1 : 0;
        return true;
    }
    m_bFilling = true;
    // The radio ids 0 and 1 match m_nSizeRadio. setChecked does not emit idClicked, so OnSizeRadio
    // answers only to clicks.
    m_radios->button(m_nSizeRadio)->setChecked(true);
    m_bFilling = false;
    return true;
}

void CTabPropButtonLabelIcon::ApplyIcon()
{
    const int code = m_nImage >= 0 ? ButtonHost().ImageIndexToIconCode(m_nImage) : -1;
    m_pButton->UpdateIcon(code, m_nIconSize, 0);
    m_pButton->RefreshView(0);
    m_nSizeRadio = m_nIconSize != -1 ? 1 : 0;
    m_bFilling = true;
    // Under best fit the slider shows the size the button reports after the update: setting -1
    // with size 2 in use puts it at -2, while a custom size 3 puts it at -3.
    m_slSize->setValue(-(m_nIconSize != -1 ? m_nIconSize : m_pButton->m_nIconSizeUsed));
    m_bFilling = false;
    const bool hasIcon = m_nImage != -1;
    // The size can be moved only for an existing icon with a custom size.
    m_slSize->setEnabled(hasIcon && m_nSizeRadio == 1);
    m_btnNoIcon->setEnabled(hasIcon);
    m_rbBestFit->setEnabled(hasIcon);
    m_rbCustom->setEnabled(hasIcon);
    UpdatePage(false);
}

// A click on empty space selects nothing: the icon stays and its item is selected again.
void CTabPropButtonLabelIcon::OnIconClicked()
{
    const QList<QListWidgetItem*> selected = m_lcIcons->selectedItems();
    if (!selected.isEmpty())
        m_nImage = m_lcIcons->row(selected.first()) + CIconListCtrl::kFirstImage;
    else
        SelectImageItem();
    ApplyIcon();
}

void CTabPropButtonLabelIcon::OnNoIcon()
{
    m_lcIcons->clearSelection();
    m_nImage = -1;
    ApplyIcon();
}

void CTabPropButtonLabelIcon::OnSizeRadio(int choice)
{
    if (choice == 0) {
        m_nIconSize = -1;
    } else {
        UpdatePage(true);
        // Custom starts from the slider's position, which showed the best-fit size, so the icon
        // keeps its size until the slider moves.
        m_nIconSize = -m_slSize->value();
    }
    ApplyIcon();
}

void CTabPropButtonLabelIcon::OnSliderMoved()
{
    if (m_bFilling || !UpdatePage(true))
        return;
    m_nIconSize = -m_slSize->value();
    ApplyIcon();
}
