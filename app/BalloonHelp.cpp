/*
 * Puts up one balloon at a time and reports clicks on it. CBalloonHelp creates and deletes the
 * window; the QPointer turns null on deletion, which is what HasWindow reports. A click goes from
 * the window to OnClicked, which sets the flag and hides the balloon with a delay. The window's
 * mask and its painting both come from Outline, so they agree as long as the mask is set again
 * whenever the tip moves.
 */
#include "app/BalloonHelp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace
{
constexpr int kMargin = 8;
constexpr int kPointerHeight = 16;
constexpr int kPointerWidth = 14;
constexpr int kCornerRadius = 8;
} // namespace

CBalloonHelp::~CBalloonHelp()
{
    delete m_pWnd.data();
}

void CBalloonHelp::Show(const QString& text, QPoint anchor, QWidget* parent)
{
    // A hidden window may still wait for its delayed deletion; deleting it here also cancels that
    // timer.
    delete m_pWnd.data();
    m_pWnd = new CBalloonWindow(*this, text);
    m_pWnd->PointAt(parent ? parent->mapToGlobal(anchor) : anchor);
    m_pWnd->show();
    QApplication::beep();
}

void CBalloonHelp::Hide(int delayMs)
{
    if (!m_pWnd)
        return;
    m_pWnd->hide();
    if (delayMs <= 0) {
        delete m_pWnd.data();
        return;
    }
    // The window is the timer's context, so an earlier deletion drops the call. Until the timer
    // fires HasWindow stays true although nothing shows.
    QTimer::singleShot(delayMs, m_pWnd.data(), [wnd = m_pWnd] { delete wnd.data(); });
}

bool CBalloonHelp::WasClicked()
{
    return std::exchange(m_bClicked, false);
}

QWidget* CBalloonHelp::Window() const
{
    return m_pWnd.data();
}

void CBalloonHelp::OnClicked()
{
    m_bClicked = true;
    // The delay must stay above 0: this runs inside the window's own mouse handler, and an
    // immediate delete would destroy the window under it.
    Hide(kClickedCloseMs);
}

CBalloonWindow::CBalloonWindow(CBalloonHelp& owner, const QString& text)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner),
      m_strText(text)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Measured with the same flags as paintEvent draws with, so the lines break alike.
    const QRect textRect = fontMetrics().boundingRect(QRect(0, 0, 400, 400), Qt::AlignLeft | Qt::TextWordWrap, text);
    m_rcBody = QRect(0, kPointerHeight, textRect.width() + 2 * kMargin, textRect.height() + 2 * kMargin);
    m_ptTip = QPoint(kCornerRadius + kPointerWidth / 2, 0);
    // One pixel more than the body leaves room for the outline's right and bottom edge: text of
    // 100 x 20 gives a body of 116 x 36 and a window of 117 x 53.
    resize(m_rcBody.width() + 1, m_rcBody.bottom() + 2);
    setMask(QRegion(Outline().toFillPolygon().toPolygon()).united(QRect(m_ptTip, QSize(1, 1))));
}

// Below the anchor with the pointer up; flipped to the left when the screen's edge is near.
void CBalloonWindow::PointAt(QPoint screenPoint)
{
    QPoint topLeft = screenPoint - m_ptTip;
    if (const QScreen* screen = QGuiApplication::screenAt(screenPoint)) {
        const QRect area = screen->availableGeometry();
        // With an area of 0 to 1919, a width of 117 and an anchor at x 1900, the left edge moves
        // from 1885 to 1802 and the tip to 98 inside the window.
        if (topLeft.x() + width() > area.right())
            topLeft.setX(std::max(area.left(), area.right() - width()));
    }
    move(topLeft);
    m_ptTip = screenPoint - topLeft;
    setMask(QRegion(Outline().toFillPolygon().toPolygon()).united(QRect(m_ptTip, QSize(1, 1))));
}

QPainterPath CBalloonWindow::Outline() const
{
    QPainterPath path;
    path.addRoundedRect(m_rcBody, kCornerRadius, kCornerRadius);
    // Keeps the pointer's base between the rounded corners while the tip stays on the anchor; in a
    // body 116 wide a tip at 98 gets its base at 93.
    const int base =
        std::clamp(m_ptTip.x(), m_rcBody.left() + kCornerRadius, m_rcBody.right() - kCornerRadius - kPointerWidth);
    QPainterPath pointer;
    pointer.moveTo(m_ptTip);
    // The base lies one pixel inside the body, so that the union merges both into one outline.
    pointer.lineTo(base, m_rcBody.top() + 1);
    pointer.lineTo(base + kPointerWidth, m_rcBody.top() + 1);
    pointer.closeSubpath();
    return path.united(pointer);
}

void CBalloonWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawPath(Outline());
    painter.drawText(m_rcBody.adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignLeft | Qt::TextWordWrap,
                     m_strText);
}

void CBalloonWindow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_owner.OnClicked();
}
