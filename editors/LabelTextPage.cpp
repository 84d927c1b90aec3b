/*
 * Edits a button's label, its visibility, text size and key function, and applies each change at
 * once. Handlers read the controls with UpdatePage(true) and push the fields through ApplyLabel;
 * RefreshControls then reloads them from the button, so the page shows what the button really
 * took. m_nTextSize is the setting, with -1 for best fit, while m_nTextSizeCur is the size in use
 * that the slider shows. m_bFilling mutes the change handlers while code fills the controls.
 */
#include "editors/LabelTextPage.h"

#include "drivers/ConstantTables.h"
#include "editors/DataCheck.h"
#include "editors/LimitedTextEdit.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

CTabPropButtonLabelText::CTabPropButtonLabelText(QWidget* parent)
    : CDialogPropSheet(IDD, parent), m_edLabel(Named(new CLimitedTextEdit(this), IDC_LABEL, 2061)),
      m_chkNoText(Named(new QCheckBox(QStringLiteral("Don't Show Text in Label"), this), IDC_NO_TEXT, 2062)),
      m_radios(new QButtonGroup(this)),
      m_rbBestFit(Named(new QRadioButton(QStringLiteral("Best Fit"), this), IDC_BEST_FIT, 2063)),
      m_rbCustom(Named(new QRadioButton(QStringLiteral("Custom"), this), IDC_CUSTOM, 2070)),
      m_slSize(Named(new QSlider(Qt::Horizontal, this), IDC_TEXT_SIZE, 2064)),
      m_cbFunction(Named(new QComboBox(this), IDC_FUNCTION, 2065))
{
    m_radios->addButton(m_rbBestFit, 0);
    m_radios->addButton(m_rbCustom, 1);
    // Tab moves to the next control instead of entering a tab character into the label.
    m_edLabel->setTabChangesFocus(true);
    m_edLabel->SetMaxLength(kMaxLabelChars);
    // Room for three lines plus 12 pixels: a line spacing of 16 gives a height of 60.
    m_edLabel->setFixedHeight(m_edLabel->fontMetrics().lineSpacing() * 3 + 12);
    auto* sizeFrame = new QGroupBox(QStringLiteral("Text Size"), this);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_rbBestFit);
    radios->addWidget(m_rbCustom);
    auto* size = new QVBoxLayout(sizeFrame);
    size->addLayout(radios);
    size->addWidget(m_slSize);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Label Text:"), this));
    layout->addWidget(m_edLabel);
    layout->addWidget(m_chkNoText);
    layout->addWidget(sizeFrame);
    layout->addWidget(new QLabel(QStringLiteral("Button Function:"), this));
    layout->addWidget(m_cbFunction);

    connect(m_edLabel, &QPlainTextEdit::textChanged, this, [this] { OnControlsChanged(); });
    connect(m_chkNoText, &QCheckBox::toggled, this, [this] { OnControlsChanged(); });
    connect(m_radios, &QButtonGroup::idClicked, this, [this](int id) { OnSizeRadio(id); });
    connect(m_slSize, &QSlider::valueChanged, this, [this] { OnSliderMoved(); });
    connect(m_cbFunction, &QComboBox::currentIndexChanged, this, [this] { OnFunctionChanged(); });
}

void CTabPropButtonLabelText::LoadFromButton(CUserButton* button)
{
    m_pButton = button;
    m_nFunction = button->GetFunctionKey();
    m_strLabel = button->GetName(-1);
    m_nTextSize = button->GetTextSize(0);
    m_nTextSizeCur = button->GetTextSize(1);
    // With an empty mask, ModifyFlags changes nothing and serves to read the flags.
    m_bNoText = button->ModifyFlags(0, 0) & BTNFLAG_HIDE_LABEL;
}

void CTabPropButtonLabelText::OnInitDialog()
{
    // The other pages may have changed the label since the sheet loaded this one.
    LoadFromButton(m_pButton);
    // Adding the first entry to an empty combo box changes its current index; without the guard,
    // OnFunctionChanged would give the button that function.
    m_bFilling = true;
    FillTypeCodeList(m_cbFunction, TCF_KEY_FUNCTION);
    m_slSize->setRange(0, m_nTextSizeMax);
    m_bFilling = false;
    CDialogPropSheet::OnInitDialog();
    ApplyLabel();
}

void CTabPropButtonLabelText::showEvent(QShowEvent* event)
{
    CDialogPropSheet::showEvent(event);
    if (m_pButton)
        RefreshControls();
}

BOOL CTabPropButtonLabelText::UpdatePage(BOOL bSave)
{
    if (bSave) {
        // A label that TakeText refuses stops the save before the other fields are read, and the
        // handlers then leave the button alone.
        if (!TakeText(m_edLabel, kMaxLabelChars, &m_strLabel))
            return false;
        m_bNoText = m_chkNoText->isChecked();
        m_nSizeRadio = m_rbCustom->isChecked() ? 1 : 0;
        m_nTextSizeCur = m_slSize->value();
        m_nFunction = m_cbFunction->currentData().toInt();
        return true;
    }
    m_bFilling = true;
    // Rewriting the same text would put the cursor back to the start while the user types.
    if (m_edLabel->toPlainText() != m_strLabel)
        m_edLabel->setPlainText(m_strLabel);
    m_chkNoText->setChecked(m_bNoText);
    m_radios->button(m_nSizeRadio)->setChecked(true);
    m_slSize->setValue(m_nTextSizeCur);
    // findData returns -1 for a function that has no row; row 0 is shown then.
    m_cbFunction->setCurrentIndex(std::max(0, m_cbFunction->findData(m_nFunction)));
    m_bFilling = false;
    return true;
}

void CTabPropButtonLabelText::ApplyLabel()
{
    m_pButton->UpdateLabelLayout(m_strLabel, m_nTextSize, 1);
    m_nTextSizeCur = m_pButton->GetTextSize(1);
    m_pButton->ModifyFlags(BTNFLAG_HIDE_LABEL, m_bNoText ? BTNFLAG_HIDE_LABEL : 0);
    m_pButton->RefreshView(0);
    // Must come last: it reloads the fields from the button and would discard a label or flag not
    // yet written.
    RefreshControls();
}

void CTabPropButtonLabelText::RefreshControls()
{
    LoadFromButton(m_pButton);
    m_nSizeRadio = m_nTextSize != -1 ? 1 : 0;
    m_slSize->setEnabled(m_nSizeRadio == 1);
    UpdatePage(false);
}

void CTabPropButtonLabelText::OnControlsChanged()
{
    if (!m_bFilling && UpdatePage(true))
        ApplyLabel();
}

void CTabPropButtonLabelText::OnSizeRadio(int choice)
{
    // The slider already shows the size in use, so switching to Custom keeps it: with best fit at
    // 9, m_nTextSize becomes 9.
    m_nTextSize = choice == 0 ? -1 : m_slSize->value();
    ApplyLabel();
}

void CTabPropButtonLabelText::OnSliderMoved()
{
    if (m_bFilling || !UpdatePage(true))
        return;
    // UpdatePage stores the position only in m_nTextSizeCur; the setting itself has to be changed
    // here.
    m_nTextSize = m_slSize->value();
    ApplyLabel();
}

// The button takes the function's own label and icon where those came from the old function.
void CTabPropButtonLabelText::OnFunctionChanged()
{
    if (m_bFilling)
        return;
    m_nFunction = m_cbFunction->currentData().toInt();
    // ApplyLabel is not used here, since it would write the old label over one that came with the
    // new function.
    m_pButton->SetFunctionKey(m_nFunction);
    RefreshControls();
}
