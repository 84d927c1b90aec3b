/*
 * Draws an IR signal as a pulse trace that can be zoomed, scrolled, trimmed and edited by hand.
 * Encode turns the signal into sampled bytes, Refresh derives slider ranges, carrier text and
 * repeat marks from them, and Redraw has TraceSamples make the lines that CScopeView paints.
 * Trimming and manual edit work directly on the caller's signal, so each is followed by Encode and
 * then Refresh, in that order. The dialog closes with m_nResult, which an edit sets to IDOK.
 */
#include "editors/ScopeDialog.h"

#include "app/Quilvane2Dlg.h"
#include "app/ReceivedSignals.h"
#include "drivers/IRSignal.h"
#include "drivers/IRTiming.h"
#include "editors/SigEntry.h"
#include "panels/ButtonFonts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace
{

constexpr int kSampledCode = DTYPE_IR200L; // the sampled bit stream, 8 samples a byte
constexpr int kTrimGap = 300;              // ticks: a gap between frames
constexpr int kMargin = 4;
constexpr int kCarrierFont = 2; // the program's third font
constexpr int kManualModePronto = 1;
constexpr int kManualModeSendir = 2;
constexpr int kManualModeByteList = 0;

QFont CarrierFont(const QFont& fallback)
{
    // The list must hold at least three fonts for index 2 to exist; otherwise the widget's own
    // font is used.
    return g_pButtonFonts && g_pButtonFonts->size() > kCarrierFont ? g_pButtonFonts->at(kCarrierFont) : fallback;
}

int ManualEditMode(Qt::KeyboardModifiers keys)
{
    // Shift counts only together with Ctrl: no key or Shift alone gives 1, Ctrl gives 0, and Ctrl
    // with Shift gives 2.
    if (!(keys & Qt::ControlModifier))
        return kManualModePronto;
    return keys & Qt::ShiftModifier ? kManualModeSendir : kManualModeByteList;
}

} // namespace

CScopeView::CScopeView(QWidget* pParent) : QWidget(pParent)
{
    setMinimumSize(420, 110);
}

void CScopeView::SetTrace(const ScopeTrace& trace, const QString& notice, const QString& carrier)
{
    m_trace = trace;
    m_strNotice = notice;
    m_strCarrier = carrier;
    // update only schedules a paint, so several new traces in quick succession can end in a single
    // repaint.
    update();
}

QRect CScopeView::DrawingArea() const
{
    // The carrier line takes its height from the top. In a view of 420 by 110 with a font 16 high,
    // the area starts at (4, 20) and measures 412 by 86. Redraw gives this same rectangle to
    // TraceSamples, which is why paintEvent can draw the lines without moving or scaling them.
    const int carrierHeight = QFontMetrics(CarrierFont(font())).height();
    return rect().adjusted(kMargin, kMargin + carrierHeight, -kMargin, -kMargin);
}

void CScopeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The narrower width keeps the right-aligned text 4 pixels off the edge. The height comes out
    // as the font's own: with a drawing area starting at 20 it is 20 - 4 = 16.
    const QRect carrierRect(rect().left(), rect().top() + kMargin, rect().width() - kMargin,
                            DrawingArea().top() - kMargin);
    painter.setFont(CarrierFont(font()));
    painter.drawText(carrierRect, Qt::AlignRight | Qt::AlignVCenter, m_strCarrier);
    painter.setFont(font());
    if (!m_strNotice.isEmpty()) {
        painter.drawText(DrawingArea(), Qt::AlignCenter, m_strNotice);
        return;
    }
    const QPen black(Qt::black);
    const QPen red(Qt::red);
    // repeatX is optional; without it no mark is drawn. The letter stands 2 pixels to the right of
    // the position.
    if (m_trace.repeatX) {
        painter.setPen(red);
        painter.drawText(QPoint(*m_trace.repeatX + 2, DrawingArea().bottom() - 2), QStringLiteral("R"));
    }
    for (const ScopeLine& line : m_trace.lines) {
        painter.setPen(line.red ? red : black);
        painter.drawLine(line.line);
    }
}

CScopeDialog::CScopeDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent), m_zoom(new QSlider(Qt::Horizontal, this)),
      m_box(new QGroupBox(QStringLiteral("Scope Window"), this)), m_view(new CScopeView(m_box)),
      m_scroll(new QSlider(Qt::Horizontal, this)), m_trimLeft(new QPushButton(QStringLiteral("L"), this)),
      m_trimRight(new QPushButton(QStringLiteral("R"), this))
{
    setWindowTitle(QStringLiteral("IR Scope"));
    m_zoom->setObjectName(QString::number(IDC_ZOOM));
    m_box->setObjectName(QString::number(IDC_SCOPE));
    m_scroll->setObjectName(QString::number(IDC_SCROLL));
    m_trimLeft->setObjectName(QString::number(IDC_TRIM_LEFT));
    m_trimRight->setObjectName(QString::number(IDC_TRIM_RIGHT));
    auto* manual = new QPushButton(QStringLiteral("Manual Edit"), this);
    manual->setObjectName(QString::number(IDC_MANUAL_EDIT));
    // Push buttons in a QDialog are auto-default, so Enter could press one of these and change the
    // signal.
    manual->setAutoDefault(false);
    m_trimLeft->setAutoDefault(false);
    m_trimRight->setAutoDefault(false);

    (new QVBoxLayout(m_box))->addWidget(m_view);
    auto* trim = new QGroupBox(QStringLiteral("Trim Signal"), this);
    auto* trimRow = new QHBoxLayout(trim);
    trimRow->addWidget(m_trimLeft);
    trimRow->addWidget(m_trimRight);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Scaling: "), this), 0, 0);
    grid->addWidget(m_zoom, 0, 1, 1, 2);
    grid->addWidget(m_box, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("H Scroll: "), this), 2, 0);
    grid->addWidget(m_scroll, 2, 1, 1, 2);
    grid->addWidget(trim, 3, 0, 1, 2);
    grid->addWidget(manual, 3, 2, Qt::AlignRight | Qt::AlignBottom);

    m_zoom->setRange(1, 32);
    m_zoom->setTickInterval(1);
    m_zoom->setTickPosition(QSlider::TicksBelow);
    m_zoom->setPageStep(4);
    m_scroll->setTickPosition(QSlider::TicksBelow);
    // Connected after setRange, which moves the zoom slider from 0 to 1 and would otherwise cause
    // a redraw while the dialog is still being built.
    connect(m_zoom, &QSlider::valueChanged, this, &CScopeDialog::Redraw);
    connect(m_scroll, &QSlider::valueChanged, this, &CScopeDialog::Redraw);
    connect(m_trimLeft, &QPushButton::clicked, this, [this] { OnTrim(true); });
    connect(m_trimRight, &QPushButton::clicked, this, [this] { OnTrim(false); });
    connect(manual, &QPushButton::clicked, this, &CScopeDialog::OnManualEdit);
}

void CScopeDialog::accept()
{
    done(m_nResult);
}

void CScopeDialog::reject()
{
    // The same result as accept, because edits are already in the signal and closing this way
    // cannot take them back. The opener learns from m_nResult that something changed.
    done(m_nResult);
}

void CScopeDialog::resizeEvent(QResizeEvent* event)
{
    CEditorDialog::resizeEvent(event);
    Redraw(); // the drawing area follows the view's size
}

void CScopeDialog::OnOpen()
{
    adjustSize();
    // An empty rectangle means no position was asked for, and the dialog stays where it would open
    // by itself.
    if (m_rcAt.right > m_rcAt.left && m_rcAt.bottom > m_rcAt.top)
        PlaceAt(m_rcAt);
    Encode();
    if (!m_strName.isEmpty())
        m_box->setTitle(m_strName);
    Refresh();
}

// Separators are drawn as pulses (raw mode 1); the repeat part is drawn once.
void CScopeDialog::Encode()
{
    // Cleared first, so each early return leaves no samples; Redraw then shows a notice and
    // Refresh disables the trim buttons.
    m_samples.clear();
    if (!m_pSignal)
        return;
    // The signal's own carrier wins over the interface's.
    m_nCarrier = m_nDefaultCarrier;
    int nRepeat = 0;
    // The first call has no buffer and only yields the length; the second one below fills a buffer
    // of that size.
    const int nLength =
        m_pSignal->Encode(nullptr, IRTiming::kTicksPerSecond, &m_nCarrier, &nRepeat, 1, kSampledCode, m_nSegment);
    if (nLength < 1)
        return;
    m_samples.fill('\0', nLength + 1);
    // Encode gets this by pointer and may have changed it, so the second call must start from 0
    // again to match the first.
    nRepeat = 0;
    const int nWritten = m_pSignal->Encode(reinterpret_cast<BYTE*>(m_samples.data()), IRTiming::kTicksPerSecond,
                                           &m_nCarrier, &nRepeat, 1, kSampledCode, m_nSegment);
    // Drops the spare byte and guards the count: with nLength 100, a result of 100 keeps 100 bytes
    // and a negative one keeps none.
    m_samples.truncate(qBound(0, nWritten, nLength));
}

void CScopeDialog::Refresh()
{
    const int nBytes = int(m_samples.size());
    // About 40 steps and 10 pages cover the signal: 400 bytes give 10 and 40. For 25 bytes the
    // division gives 0, so the step is raised to 1.
    const int nStep = qMax(nBytes / 40, 1);
    m_scroll->setRange(0, nBytes);
    m_scroll->setTickInterval(nStep);
    m_scroll->setSingleStep(nStep);
    m_scroll->setPageStep(qMax(nBytes / 10, 1));
    // A carrier value of 200 shows as 40.0 kHz and 210 as 38.1 kHz. Zero or less shows no text,
    // which also avoids dividing by zero.
    m_strCarrier = m_nCarrier > 0 ? QString::asprintf("%3.1f kHz", 8000.0 / m_nCarrier) : QString();
    m_trimLeft->setEnabled(nBytes > 0);
    m_trimRight->setEnabled(nBytes > 0);
    // The once-part with one repeat: where the repeat part begins and where it ends.
    m_nRepeatStart = 0;
    m_nOnceAndRepeat = 0;
    if (m_pSignal && nBytes > 0) {
        // A copy, so that this measuring call cannot alter the carrier found by Encode.
        int nCarrier = m_nCarrier;
        // Goes in as the number of repeats wanted and is read back as the place where the repeat
        // part begins. If nothing was encoded it is no position, and the start stays 0.
        int nRepeat = 1;
        m_nOnceAndRepeat =
            qMax(m_pSignal->Encode(nullptr, IRTiming::kTicksPerSecond, &nCarrier, &nRepeat, 2, kSampledCode, -2), 0);
        m_nRepeatStart = m_nOnceAndRepeat > 0 ? nRepeat : 0;
    }
    // Needed even though the scroll slider is connected to Redraw: setRange signals a new value
    // only when the old one no longer fits, and that redraw would come before the repeat marks are
    // renewed.
    Redraw();
}

void CScopeDialog::Redraw()
{
    QString notice;
    // Tells a signal that is absent or empty from one that has content but yields no samples.
    if (m_samples.isEmpty())
        notice = !m_pSignal || m_pSignal->IsEmpty(0) ? QStringLiteral("Signal Not Defined")
                                                     : QStringLiteral("Signal Not Viewable");
    const ScopeView view{m_view->DrawingArea(), m_scroll->value(), m_zoom->value(), m_nRepeatStart, m_nOnceAndRepeat};
    m_view->SetTrace(TraceSamples(m_samples, view), notice, m_strCarrier);
}

void CScopeDialog::OnTrim(bool bLeft)
{
    // A refused trim leaves samples and m_nResult as they were.
    if (!m_pSignal || !(bLeft ? m_pSignal->TrimStart(kTrimGap) : m_pSignal->TrimEnd(kTrimGap))) {
        Refuse();
        return;
    }
    Encode();
    m_nResult = IDOK;
    Refresh();
}

void CScopeDialog::OnManualEdit()
{
    if (!m_pSignal)
        return;
    CSigEntry entry(this);
    entry.m_pSignal = m_pSignal;
    // Only an input: after OK the carrier is worked out again by Encode and not read back from the
    // entry.
    entry.m_nCarrier = m_nCarrier;
    // Read before the entry opens, so the keys held at the click decide the mode.
    entry.m_nMode = ManualEditMode(QGuiApplication::keyboardModifiers());
    if (Prompts().RunModal(entry) != IDOK)
        return;
    Encode();
    m_nResult = IDOK;
    Refresh();
}

void RegisterReceivedSignalScopeDialog()
{
    RegisterReceivedSignalScope([](CIRSignal& signal, const QString& caption) {
        CScopeDialog scope(g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr);
        // The scope edits the caller's signal through this pointer. RunModal blocks, so the
        // reference has to hold only for this call, and its result is not needed here.
        scope.m_pSignal = &signal;
        scope.m_strName = caption;
        Prompts().RunModal(scope);
    });
}
