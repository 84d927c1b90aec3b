/*
 * Runs the modal prompt that picks the device panels' shape as a whole number, width x 100 /
 * height. The shape list and a satellite's reported size both end up in the slider; the read-only
 * text shows the slider's value and accept() takes the result from it. SelectFromAspect() sets the
 * controls from m_nAspect, on opening and after a satellite search. RegisterSetAspect() registers
 * a function that runs the dialog and returns the chosen number, or 0 when it is not confirmed.
 */
#include "editors/WindowShapeDialog.h"

#include "app/Quilvane2Dlg.h"
#include "editors/DialogRules.h"
#include "panels/PanelGeometry.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <array>

namespace
{

// The row after the fixed shapes. Rows 0 to 2 of the list are indexes into kShapeValues, so the
// two must keep the same order.
constexpr int kCustom = 3;
// The slider value of each fixed shape of the list.
constexpr std::array kShapeValues{CSetAspectDialog::kDefaultAspect, 50, 200};

} // namespace

CSetAspectDialog::CSetAspectDialog(int nAspect, SatelliteMatcher matcher, QWidget* pParent)
    : CEditorDialog(IDD, pParent, kHelpTopicWindowShapePrompt, Registration::None), m_nAspect(nAspect), m_matcher(std::move(matcher)),
      m_shapes(new QComboBox(this)), m_slider(new QSlider(Qt::Horizontal, this)), m_value(new QLineEdit(this)),
      m_status(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Set Configuration Window Shape"));
    m_shapes->setObjectName(QString::number(IDC_SHAPES));
    m_shapes->addItems({QStringLiteral("Default (1.25)"), QStringLiteral("Tall (0.50)"), QStringLiteral(" Wide (2.00)"),
                        QStringLiteral("Custom (0.40-2.50)")});
    m_slider->setObjectName(QString::number(IDC_SLIDER));
    m_slider->setRange(kPanelAspectMin, kPanelAspectMax);
    m_slider->setTickInterval(10);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_value->setObjectName(QString::number(IDC_VALUE));
    m_value->setReadOnly(true);
    m_status->setObjectName(QString::number(IDC_STATUS));
    auto* match = new QPushButton(QStringLiteral("Match Satellite"), this);
    match->setObjectName(QString::number(IDC_MATCH));
    // As an auto-default button it could take Enter and start a search.
    match->setAutoDefault(false);
    connect(m_shapes, &QComboBox::activated, this, &CSetAspectDialog::OnShapeChosen);
    connect(m_slider, &QSlider::valueChanged, this, &CSetAspectDialog::ShowValue);
    connect(match, &QPushButton::clicked, this, &CSetAspectDialog::OnMatchSatellite);

    auto* selector = new QGroupBox(QStringLiteral("Device Window Shape Selector"), this);
    auto* selectorLayout = new QVBoxLayout(selector);
    selectorLayout->addWidget(m_shapes);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("<<< Portrait/Taller"), this));
    ends->addStretch();
    ends->addWidget(new QLabel(QStringLiteral("Landscape/Wider >>>"), this));
    selectorLayout->addWidget(m_slider);
    selectorLayout->addLayout(ends);
    selectorLayout->addWidget(m_value);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(selector);
    layout->addWidget(m_status);
    QHBoxLayout* buttons = OkCancelRow();
    buttons->insertWidget(0, match);
    layout->addLayout(buttons);
    // Found by its object name, so this has to follow OkCancelRow().
    findChild<QPushButton*>(QString::number(IDOK))->setText(QStringLiteral("Save"));
}

QString CSetAspectDialog::ValueText(int value)
{
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QLatin1Char('0'));
}

void CSetAspectDialog::OnOpen()
{
    m_status->setText(LoadResString(IDS_SELECT_SHAPE));
    SelectFromAspect();
}

// An aspect equal to a fixed shape selects that row and locks the slider; others select the custom
// row. So 200 gives row 2, and 133 gives row 3 with the slider free. setCurrentIndex() does not
// emit activated, so OnShapeChosen() does not run from here.
void CSetAspectDialog::SelectFromAspect()
{
    const int value = m_nAspect == 0 ? kDefaultAspect : m_nAspect;
    const auto* fixed = std::find(kShapeValues.begin(), kShapeValues.end(), value);
    const int index = fixed == kShapeValues.end() ? kCustom : int(fixed - kShapeValues.begin());
    m_shapes->setCurrentIndex(index);
    m_slider->setEnabled(index == kCustom);
    m_slider->setValue(value);
    // setValue() emits nothing when the value stays the same, so the text is set here as well.
    ShowValue();
}

// Choosing the custom row leaves the slider where the last shape put it, as a starting point.
void CSetAspectDialog::OnShapeChosen(int index)
{
    m_slider->setEnabled(index == kCustom);
    if (index >= 0 && index < int(kShapeValues.size()))
        m_slider->setValue(kShapeValues[size_t(index)]);
    ShowValue();
}

void CSetAspectDialog::ShowValue()
{
    m_value->setText(ValueText(m_slider->value()));
}

// A satellite that tells no height has no shape to match: it counts as none found.
void CSetAspectDialog::OnMatchSatellite()
{
    m_status->setText(LoadResString(IDS_SEARCHING));
    // The matcher runs inside this call, so the event loop cannot paint the text before the search
    // is over.
    m_status->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SatelliteShape first;
    if (m_matcher && m_matcher(&first) && first.nHeight > 0) {
        // Whole-number division: 1024 x 768 gives 102400 / 768 = 133. A result outside the
        // slider's range is cut to it by setValue().
        m_nAspect = first.nWidth * 100 / first.nHeight;
        m_status->setText(LoadResString(IDS_MATCHED) + QStringLiteral(" '%1'").arg(first.strId));
    } else {
        m_status->setText(LoadResString(IDS_NOT_FOUND));
    }
    QApplication::restoreOverrideCursor();
    SelectFromAspect();
}

void CSetAspectDialog::accept()
{
    const int value = m_slider->value();
    if (value < kPanelAspectMin || value > kPanelAspectMax) {
        Refuse();
        return;
    }
    m_nAspect = value;
    CEditorDialog::accept();
}

void RegisterSetAspect(SatelliteMatcher matcher)
{
    // The matcher is captured by value, since the registered function outlives this call.
    RegisterPanelAspectDialog([matcher](QWidget* parent, int aspect) {
        CSetAspectDialog dialog(aspect, matcher, parent);
        if (Prompts().RunModal(dialog) != IDOK)
            return 0;
        return dialog.GetAspectPercent();
    });
}
