/*
 * Draws and measures the device tabs through a QTabBar of its own, installed by the CTabCtrlDyn
 * constructor. Each tab carries its device as a plain pointer in the tab data, and measuring,
 * painting and GetTabDevice all read it from there. Mouse and keyboard requests for the menu meet
 * in MenuOpens and leave through the owner's onContextMenu. Insertions in bulk go inside a
 * CInsertBatch, whose flag the bar reads while it lays out.
 */
#include "app/TabCtrlDyn.h"

#include "app/AppGlobals.h"
#include "panels/IRDevice.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace
{

// A COLORREF keeps red in its lowest byte, the reverse of the usual RGB order: 0x0000FF is pure
// red.
QColor ToQColor(COLORREF colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Null for a tab whose data is not set, as between insertTab and setTabData in InsertDeviceTab, so
// callers test the result.
CIRDevice* DeviceOf(const QTabBar* bar, int index)
{
    return static_cast<CIRDevice*>(bar->tabData(index).value<void*>());
}

class CTabBarDyn : public QTabBar
{
public:
    explicit CTabBarDyn(CTabCtrlDyn& owner) : QTabBar(&owner), m_owner(owner) {}

protected:
    // The bar lays out every tab again at each insertion: with thousands of devices, measuring each text every
    // time would cost the square of their number in text shaping. A measure holds until the style or font
    // changes.
    QSize tabSizeHint(int index) const override
    {
        // Returns before the cache is touched, so the empty size of a batch is never remembered as
        // a measure.
        if (m_owner.IsInserting())
            return {};
        const QFont itemFont = ItemFont(index);
        // The key holds what the size depends on, including first and last place, which a style
        // may draw differently. The first of several tabs, selected, not underlined and named TV,
        // has the key "F-B-TV". Tabs with equal keys share one measure.
        const QString key = QStringLiteral("%1%2%3%4")
                                .arg(QChar(index == 0 ? u'F' : u'-'), QChar(index == count() - 1 ? u'L' : u'-'),
                                     QChar(itemFont.bold() ? u'B' : u'-'), QChar(itemFont.underline() ? u'U' : u'-')) +
                            tabText(index);
        if (const auto known = m_hints.constFind(key); known != m_hints.cend())
            return *known;
        QSize hint = QTabBar::tabSizeHint(index);
        const int margin = 2 * style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
        // The base class measures in the bar's own font, while the selected tab is drawn bold and
        // may need more room, so the wider of the two results counts.
        hint.setWidth(std::max(hint.width(), QFontMetrics(itemFont).horizontalAdvance(tabText(index)) + margin));
        m_hints.insert(key, hint);
        return hint;
    }

    void changeEvent(QEvent* event) override
    {
        // Cleared before the base class handles the event, because that lays the tabs out again
        // and would otherwise pick up old sizes.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            m_hints.clear();
        QTabBar::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            // Draws the shape without its label; DrawItem adds the fill and the text on top.
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            DrawItem(painter, option.rect, i);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        QTabBar::mousePressEvent(event);
        if (event->button() != Qt::RightButton || (event->modifiers() & Qt::ControlModifier) || !MenuOpens())
            return;
        const int hit = tabAt(event->position().toPoint());
        // A right press on another tab opens nothing, so the menu concerns the selected device.
        if (hit >= 0 && hit == currentIndex())
            m_owner.onContextMenu(event->globalPosition().toPoint());
        // Accepted even when no tab was hit, so the press does not go on to the parent widget.
        event->accept();
    }

    // The tabs have a menu of their own, not the window's; the Menu key opens it at the selected tab.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        event->accept();
        // A request made by mouse is swallowed here, since mousePressEvent has already dealt with
        // the right button.
        if (event->reason() == QContextMenuEvent::Keyboard)
            OpenMenuAtCurrentTab();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Shift+F10 is the other usual key for a context menu. The keypad flag is masked out; with
        // Control or Alt added, the key goes to the base class.
        if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            event->accept();
            OpenMenuAtCurrentTab();
            return;
        }
        QTabBar::keyPressEvent(event);
    }

private:
    // The last test is needed because calling an empty std::function throws.
    bool MenuOpens() const { return g_bLearnMode && !g_pClickSink && m_owner.onContextMenu; }
    void OpenMenuAtCurrentTab() const
    {
        if (currentIndex() >= 0 && MenuOpens())
            m_owner.onContextMenu(mapToGlobal(tabRect(currentIndex()).center()));
    }

    // Serves both tabSizeHint and DrawItem, so that the text is measured in the face it is drawn
    // in.
    QFont ItemFont(int index) const
    {
        QFont itemFont = font();
        const CIRDevice* device = DeviceOf(this, index);
        itemFont.setUnderline(device && (device->m_wFlags & DEVF_HIDE_OUTSIDE_LEARN));
        if (index == currentIndex())
            itemFont.setWeight(QFont::Bold);
        return itemFont;
    }

    // An unselected tab keeps its edge: the fill is inset by one pixel more than the frame.
    void DrawItem(QPainter& painter, QRect rect, int index)
    {
        const CIRDevice* device = DeviceOf(this, index);
        COLORREF fill = SystemButtonColor(CLRSEL_FILL);
        COLORREF text = SystemButtonColor(CLRSEL_TEXT);
        if (device) {
            device->GetColor(CLRSEL_FILL, &fill);
            device->GetColor(CLRSEL_TEXT, &text);
        }
        if (index != currentIndex()) {
            const int edge = 1 + style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
            // The bottom stays as it is, so the fill reaches the page. With a frame width of 2 the
            // edge is 3, and a tab of 80 by 24 is filled over 74 by 21.
            rect.adjust(edge, edge, -edge, 0);
        }
        painter.fillRect(rect, ToQColor(fill));
        painter.setPen(ToQColor(text));
        painter.setFont(ItemFont(index));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, tabText(index));
    }

    CTabCtrlDyn& m_owner;
    mutable QHash<QString, QSize> m_hints; // by position, weight, underline and text
};

} // namespace

CTabCtrlDyn::CTabCtrlDyn(QWidget* parent) : QTabWidget(parent)
{
    // Qt wants the bar replaced before any tab is added, hence in the constructor.
    setTabBar(new CTabBarDyn(*this));
}

void CTabCtrlDyn::InsertDeviceTab(CIRDevice* device, int index)
{
    // insertTab returns the real position, which differs from index when that is past the end:
    // with three tabs, index 10 gives 3.
    const int at = insertTab(index, new QWidget, device->GetName());
    // The tab borrows the device and painting reads it, so the tab must go before the device is
    // deleted.
    tabBar()->setTabData(at, QVariant::fromValue(static_cast<void*>(device)));
}

CTabCtrlDyn::CInsertBatch::CInsertBatch(CTabCtrlDyn& tabs) : m_tabs(tabs)
{
    // A flag and not a count, so batches must not overlap: the end of an inner one would switch
    // measuring on again for the outer one.
    m_tabs.m_bInserting = true;
}

CTabCtrlDyn::CInsertBatch::~CInsertBatch()
{
    // Reset first, since the layout started below calls tabSizeHint, which would otherwise still
    // return empty sizes.
    m_tabs.m_bInserting = false;
    QTabBar* bar = m_tabs.tabBar();
    if (const int last = bar->count() - 1; last >= 0)
        bar->setTabText(last, bar->tabText(last)); // lays the tabs out again, measured
}

CIRDevice* CTabCtrlDyn::GetTabDevice(int index) const
{
    return index >= 0 && index < count() ? DeviceOf(tabBar(), index) : nullptr;
}

// Pages and the selected index stay where they are, so if one of the two tabs is selected, the
// selection now shows the other device.
void CTabCtrlDyn::ExchangeItems(int first, int second)
{
    QTabBar* bar = tabBar();
    const QString text = bar->tabText(first);
    const QVariant data = bar->tabData(first);
    bar->setTabText(first, bar->tabText(second));
    bar->setTabData(first, bar->tabData(second));
    bar->setTabText(second, text);
    bar->setTabData(second, data);
}

void CTabCtrlDyn::DeleteItem(int index)
{
    // Deleting the page makes QTabWidget drop its tab. The device is left alone, and an index
    // without a page deletes null, which does nothing.
    delete widget(index);
}
