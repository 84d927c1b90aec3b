/*
 * Prints blocks of button lines through a QPainter opened on a QPrinter, while a
 * CTriggerCardLayout decides what goes where. StartPrint shows the printer prompt, opens the
 * painter, and builds the drawing surface and then the layout on it. BeginBlock and PrintCard pass
 * their data to the layout, which draws back through the surface. EndPrint closes the document, so
 * the calls must come in that order; before a layout exists, BeginBlock and PrintCard return
 * false. An object destroyed while its document is still open aborts the job.
 */
#include "app/PrintTriggers.h"

#include "app/IconImages.h"
#include "app/Prompts.h"
#include "app/Quilvane2App.h"
#include "app/RegisteredDialog.h"
#include "panels/PanelHost.h"
#include "panels/QuilvaneButton.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"
#include "platform/WindowMessages.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace
{

constexpr int kFontPoints = 8;
constexpr int kPenWidth = 3;
constexpr int kBitmapPixels = 16;

// The longest start of the text that fits the width, cut at a whole character as the printer font clips.
QString FittingStart(const QFontMetrics& metrics, const QString& text, int width)
{
    qsizetype length = text.size();
    // The whole start is measured again after each cut, since kerning makes a text's width differ
    // from the sum of its characters. If nothing fits, the result is an empty text.
    while (length > 0 && metrics.horizontalAdvance(text.left(length)) > width)
        --length;
    return text.left(length);
}

// The largest icon size below the line height, the smallest when none is.
int IconSizeIndexBelow(int lineHeight)
{
    int index = 0;
    // The last match wins, so this finds the largest size only while IconPixels grows with the
    // index. An icon exactly as high as the line is passed over.
    for (int i = 1; i < kIconSizeCount; ++i) {
        if (IconPixels(i) < lineHeight)
            index = i;
    }
    return index;
}

} // namespace

// The layout's drawing on the printer's painter, in the print font.
class CPrintTriggers::CPainterSurface : public ITriggerCardSurface
{
public:
    // The metrics are taken for the printer, so widths and heights come in its device units and
    // not the screen's. Printer and painter are held by reference and must outlive the surface.
    CPainterSurface(QPrinter& printer, QPainter& painter, const QFont& font, const QPen& pen)
        : m_printer(printer), m_painter(painter), m_font(font), m_pen(pen), m_metrics(font, &printer)
    {
    }

    const QFontMetrics& Metrics() const { return m_metrics; }

    int TextWidth(const QString& text) const override { return m_metrics.horizontalAdvance(text); }

    // The first page is open from the document's start; each further one begins as the last ends.
    BOOL StartPage() override
    {
        // The count rises on each call: the first sees 0 and skips newPage, the second sees 1 and
        // asks for it.
        if (m_nPages++ > 0 && !m_printer.newPage())
            return false;
        m_painter.setFont(m_font);
        m_painter.setPen(m_pen);
        return true;
    }

    // Ends nothing itself, only reports the printer's state: the page is closed by the next
    // newPage or by the painter's end.
    BOOL EndPage() override { return m_printer.printerState() != QPrinter::Error; }

    void DrawLine(QPoint from, QPoint to) override { m_painter.drawLine(from, to); }

    void DrawText(QPoint at, const QString& text) override
    {
        // QPainter takes the baseline, while callers give the top of the line: top 100 with an
        // ascent of 30 draws at 130.
        m_painter.drawText(at.x(), at.y() + m_metrics.ascent(), text);
    }

    void DrawClippedText(const QRect& cell, const QString& text) override
    {
        DrawText(cell.topLeft(), FittingStart(m_metrics, text, cell.width()));
    }

    void DrawImage(const QRect& box, const TriggerCardLine& line) override
    {
        // Only user buttons carry an image; for another kind, or no button, the box stays empty.
        auto* button = dynamic_cast<CUserButton*>(line.button);
        if (!button)
            return;
        if (line.style & BS_ICON) {
            const int sizeIndex = IconSizeIndexBelow(box.height());
            QImage icon = PanelHost().GetIconImage(button->m_nIcon, sizeIndex);
            if (icon.isNull())
                return;
            COLORREF text = 0;
            // Black, or no colour reported, leaves the icon as it is.
            if (button->GetColor(CLRSEL_TEXT, &text) > 0 && text != 0)
                icon = Tinted(icon, text);
            const int pixels = IconPixels(sizeIndex);
            // The icon keeps its own size, at the left edge and centred in height: 32 pixels in a
            // box 50 high start 9 below its top.
            m_painter.drawImage(QRect(box.x(), box.y() + (box.height() - pixels) / 2, pixels, pixels), icon);
        } else {
            const QImage bitmap = LabelBitmap(button->m_strLabel, QSize(kBitmapPixels, kBitmapPixels));
            // The bitmap is scaled to a square as high as the box, whatever the box's width.
            if (!bitmap.isNull())
                m_painter.drawImage(QRect(box.topLeft(), QSize(box.height(), box.height())), bitmap);
        }
    }

private:
    QPrinter& m_printer;
    QPainter& m_painter;
    QFont m_font;
    QPen m_pen;
    QFontMetrics m_metrics;
    int m_nPages = 0;
};

CPrintModalDialog::CPrintModalDialog(QPrinter* printer, QWidget* pParent) : QPrintDialog(printer, pParent)
{
    // No selection and no page range: the documents are printed whole.
    setOption(QAbstractPrintDialog::PrintSelection, false);
    setOption(QAbstractPrintDialog::PrintPageRange, false);
    setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    setOption(QAbstractPrintDialog::PrintToFile, true);
}

int CPrintModalDialog::DoModal()
{
    return RunRegisteredModal(*this) == IDOK ? IDOK : IDCANCEL;
}

void CPrintModalDialog::showEvent(QShowEvent* event)
{
    QPrintDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps a second Help button from being added.
    if (m_bHelpAdded)
        return;
    m_bHelpAdded = true;
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        buttons->addButton(QDialogButtonBox::Help);
        connect(buttons, &QDialogButtonBox::helpRequested, this, [] { Prompts().Help(kHelpContext); });
    }
}

CPrintTriggers::CPrintTriggers(QWidget* pParent)
    : m_pParent(pParent), m_pPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

CPrintTriggers::~CPrintTriggers()
{
    // Aborting before the end matters: end() alone would finish the document and let a partial
    // print through.
    if (m_pDC && m_pDC->isActive()) {
        m_pPrinter->abort();
        m_pDC->end();
    }
}

// Only an invalid printer or a failed begin sets m_bError; a cancelled prompt or a layout that
// cannot start returns false without it. Go on to BeginBlock only after true, because a failed
// layout start has already ended the painter.
BOOL CPrintTriggers::StartPrint(int nMode)
{
    m_nMode = nMode;
    m_bError = false;
    m_pPrintDlg = std::make_unique<CPrintModalDialog>(m_pPrinter.get(), m_pParent);
    if (m_pPrintDlg->DoModal() != IDOK)
        return false;
    // repaint() paints at once, without waiting for the event loop, so the window is redrawn
    // before the printing work starts.
    if (m_pParent)
        m_pParent->window()->repaint();
    if (!m_pPrinter->isValid()) {
        m_bError = true;
        return false;
    }
    // The name must be set before begin(), which opens the document under it.
    m_pPrinter->setDocName(nMode == 0 ? QStringLiteral("QVN4_Trigger_Card") : QStringLiteral("QVN4_TimeTriggers"));
    m_pDC = std::make_unique<QPainter>();
    if (!m_pDC->begin(m_pPrinter.get())) {
        m_bError = true;
        return false;
    }
    m_pen = QPen(Qt::black, kPenWidth, Qt::SolidLine);
    // Arial where it is installed, else the desktop's sans font.
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPointSize(kFontPoints);
    m_font.setWeight(QFont::Thin);
    m_pSurface = std::make_unique<CPainterSurface>(*m_pPrinter, *m_pDC, m_font, m_pen);
    const QFontMetrics& metrics = m_pSurface->Metrics();
    const TriggerCardMetrics page{metrics.lineSpacing(), metrics.averageCharWidth(), m_pPrinter->width(),
                                  m_pPrinter->height()};
    m_pLayout = std::make_unique<CTriggerCardLayout>(*m_pSurface, page, nMode);
    if (!m_pLayout->Start()) {
        m_pPrinter->abort();
        m_pDC->end();
        return false;
    }
    return true;
}

BOOL CPrintTriggers::BeginBlock(const QString& title, int nLines)
{
    return m_pLayout && m_pLayout->BeginBlock(title, nLines);
}

BOOL CPrintTriggers::PrintCard(CQuilvaneButton* button, const QString& keyText, const QString& triggerText)
{
    if (!m_pLayout || !button)
        return false;
    return m_pLayout->PrintCard({button, button->GetButtonStyle(), button->GetName(0), keyText, triggerText});
}

BOOL CPrintTriggers::EndPrint()
{
    // A second call returns false too, since end() leaves the painter inactive.
    if (!m_pDC || !m_pDC->isActive())
        return false;
    if (!m_pSurface->EndPage()) {
        m_pPrinter->abort();
        m_pDC->end();
        return false;
    }
    return m_pDC->end();
}
