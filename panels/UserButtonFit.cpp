// The user button's icon and label fitted to its rectangle: the icon's size, the label font that fits and
// what the window shows of them. Measuring goes through the label fonts of the main window (ButtonFonts.h);
// without them a best-fit label keeps the font it has.
#include "panels/ButtonFonts.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/LabelMeasures.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPixmap>
#include <stdexcept>

namespace
{
constexpr int kIconPixels[] = {16, 24, 32, 48, 64, 96, 128};
constexpr UINT kFormatSingleLine = 0x25; // centred, vertically centred, one line
constexpr UINT kFormatWordBreak = 0x11;  // centred, broken at words
// Letters that reach below the line, and brackets, need room above and below.
const QString kTallCharacters = QStringLiteral("gjpqy][}{|_)(");

int IconPixels(int sizeIndex)
{
    return sizeIndex >= 0 && sizeIndex < int(std::size(kIconPixels)) ? kIconPixels[sizeIndex] : 0;
}
} // namespace

void CUserButton::UpdateIcon(int icon, int iconSize, BOOL bForce)
{
    const CButtonHost& host = ButtonHost();
    if (icon == -1) {
        if (m_nIcon != -1 && m_strLabel == host.GetIconName(m_nIcon)) {
            UpdateLabelLayout(QString(), m_nTextSize, 1);
            m_wFlags &= ~BTNFLAG_HIDE_LABEL;
        }
        m_nIcon = -1;
        m_dwStyle &= ~BS_ICON;
        m_nIconSizeUsed = 0;
        return;
    }
    if (!bForce && icon == m_nIcon && iconSize == m_nIconSize) {
        m_dwStyle |= BS_ICON;
        return;
    }
    if (m_strLabel.isEmpty() || (m_nIcon != -1 && m_strLabel == host.GetIconName(m_nIcon))) {
        UpdateLabelLayout(host.GetIconName(icon), m_nTextSize, 1);
        // Lists and the web still show the name; the window shows only the icon.
        if (icon != m_nIcon)
            m_wFlags |= BTNFLAG_HIDE_LABEL;
    }
    m_nIcon = icon;
    m_nIconSize = iconSize;
    m_nIconSizeUsed = iconSize >= 0 ? iconSize : GetBestIconSize();
    m_dwStyle |= BS_ICON;
}

namespace
{
bool g_bLabelFitDeferred = true;
} // namespace

void CUserButton::SetLabelFitDeferred(bool bDeferred)
{
    g_bLabelFitDeferred = bDeferred;
}

void CUserButton::UpdateLabelLayout(const QString& label, int textSize, BOOL bForce)
{
    if (!bForce && label == m_strLabel && textSize == m_nTextSize)
        return;
    m_strLabel = label;
    // A fixed size is kept even on an empty rectangle: the file keeps the setting.
    if (textSize >= 0 && textSize < kButtonFontCount) {
        m_nTextSize = m_nFontUsed = textSize;
        m_pLabelFit.reset();
        return;
    }
    m_nTextSize = -1;
    const RECT content = GetContentRect();
    if (content.right <= content.left || content.bottom <= content.top)
        return;
    if (!g_pButtonFonts || g_pButtonFonts->size() != kButtonFontCount)
        return;
    // Measuring every label of a large configuration at load would hold up the start; most are never shown.
    m_pLabelFit = std::make_unique<LabelFit>(LabelFitNow());
    if (!g_bLabelFitDeferred)
        FontUsed();
}

int CUserButton::FontUsed() const
{
    if (m_pLabelFit) {
        m_nFontUsed = m_pLabelFit->Measure();
        m_pLabelFit.reset();
    }
    return m_nFontUsed;
}

CUserButton::LabelFit CUserButton::LabelFitNow() const
{
    const RECT content = GetContentRect();
    LabelFit fit{m_strLabel, content.right - content.left, content.bottom - content.top, kButtonFontCount - 1,
                 *g_pButtonFonts};
    if (m_dwStyle & BS_ICON) {
        const int p = IconPixels(m_nIconSizeUsed);
        if (2 * p < m_rcWindow.bottom - m_rcWindow.top)
            fit.h -= p; // the icon above the text
        else if (2 * p < m_rcWindow.right - m_rcWindow.left)
            fit.w -= p; // the icon left of the text
    }
    if (auto* group = dynamic_cast<const CButtonGroup*>(m_pParentView))
        fit.limit = group->GetTextSizeLimit();
    return fit;
}

int CUserButton::LabelFit::Measure() const
{
    CLabelMeasures& measures = CLabelMeasures::ForFonts(fonts);
    return std::min(measures.Fit(VisibleLabelPart(label, measures.Metrics(0), w, h), w, h), limit);
}

UINT CUserButton::MeasureLabel(const QFont& font, const QString& label, int wmax, QSize& out)
{
    return MeasureLabel(QFontMetrics(font), label, wmax, out);
}

UINT CUserButton::MeasureLabel(const QFontMetrics& metrics, const QString& label, int wmax, QSize& out)
{
    return MeasureLabel(metrics, label, wmax, LabelLine(metrics, label, wmax), out);
}

UINT CUserButton::MeasureLabel(const QFontMetrics& metrics, const QString& label, int wmax, QSize line, QSize& out)
{
    QSize measured = line;
    UINT format = kFormatSingleLine;
    if (measured.width() > wmax) {
        const QRect box(0, 0, std::max(wmax, 0), 5);
        measured = metrics.boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, label).size();
        format = kFormatWordBreak;
    }
    out = QSize(measured.width() + 2, measured.height() + LabelBlockRoom(label, line.height()));
    return format;
}

QSize CUserButton::LabelLine(const QFontMetrics& metrics, const QString& label, int wmax)
{
    const QRect box(0, 0, std::max(wmax, 0), 5);
    return metrics.boundingRect(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, label).size();
}

int CUserButton::LabelBlockRoom(const QString& label, int lineHeight)
{
    int room = 1 + LabelRoomAbove(lineHeight);
    for (const QChar c : label) {
        if (kTallCharacters.contains(c))
            return room + 2 * (((lineHeight - 7) * 10) / 35);
    }
    return room;
}

QString CUserButton::GetWindowText() const
{
    if ((m_wFlags & BTNFLAG_HIDE_LABEL) || (GetImageAlignment() == 4 && (m_dwStyle & BS_ICON)))
        return {};
    return m_strLabel;
}

QString CUserButton::GetTooltipText() const
{
    return GetWindowText().isEmpty() ? m_strLabel : QString();
}

int CUserButton::GetImageAlignment() const
{
    if (!(m_dwStyle & BS_ICON) || m_strLabel.isEmpty() || (m_wFlags & BTNFLAG_HIDE_LABEL))
        return 4;
    const int p = IconPixels(m_nIconSizeUsed);
    if (2 * p < m_rcWindow.bottom - m_rcWindow.top)
        return 2;
    if (2 * p < m_rcWindow.right - m_rcWindow.left)
        return 0;
    return 4;
}

int CUserButton::GetFontHeight()
{
    if (!g_pButtonFonts)
        return CQuilvaneButton::GetFontHeight();
    const int font = FontUsed();
    if (font < 0 || font >= g_pButtonFonts->size())
        throw std::invalid_argument("label font index out of range");
    return std::abs(QFontInfo(g_pButtonFonts->at(font)).pixelSize());
}

QIcon CUserButton::GetIcon(int sizeIndex)
{
    if (m_nIcon == -1)
        return {};
    const QImage image = PanelHost().GetIconImage(m_nIcon, sizeIndex > 6 ? m_nIconSizeUsed : sizeIndex);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
