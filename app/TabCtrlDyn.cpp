#include "app/TabCtrlDyn.h"

#include "app/AppGlobals.h"
#include "panels/IRDevice.h"

#include <QHash>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace
{

QColor ToQColor(COLORREF colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

CIRDevice* DeviceOf(const QTabBar* bar, int index)
{
    return static_cast<CIRDevice*>(bar->tabData(index).value<void*>());
}

class CTabBarDyn : public QTabBar
{
public:
    explicit CTabBarDyn(CTabCtrlDyn& owner) : QTabBar(&owner), m_owner(owner) {}

protected:
    // Every tab put in lays all tabs out again, so a tab's hint is worked out once per text, font and place.
    QSize tabSizeHint(int index) const override
    {
        HintKey key{tabText(index), ItemFont(index), index, index == count() - 1};
        if (const auto found = m_hints.constFind(key); found != m_hints.cend())
            return *found;
        QSize hint = QTabBar::tabSizeHint(index);
        const int margin = 2 * style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
        hint.setWidth(std::max(hint.width(), QFontMetrics(key.font).horizontalAdvance(key.text) + margin));
        if (m_hints.size() > 4 * count() + 64)
            m_hints.clear();
        m_hints.insert(std::move(key), hint);
        return hint;
    }

    void changeEvent(QEvent* event) override
    {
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
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            DrawItem(painter, option.rect, i);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        QTabBar::mousePressEvent(event);
        if (event->button() != Qt::RightButton || !g_bLearnMode || (event->modifiers() & Qt::ControlModifier) ||
            g_pClickSink)
            return;
        const int hit = tabAt(event->position().toPoint());
        if (hit >= 0 && hit == currentIndex() && m_owner.onContextMenu)
            m_owner.onContextMenu(event->globalPosition().toPoint());
        event->accept();
    }

    // The tabs have a menu of their own, not the window's.
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

private:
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
            rect.adjust(edge, edge, -edge, 0);
        }
        painter.fillRect(rect, ToQColor(fill));
        painter.setPen(ToQColor(text));
        painter.setFont(ItemFont(index));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, tabText(index));
    }

    struct HintKey {
        QString text;
        QFont font;
        int index = 0;
        bool last = false;
        bool operator==(const HintKey&) const = default;
        friend size_t qHash(const HintKey& key, size_t seed)
        {
            return qHashMulti(seed, key.text, key.font, key.index, key.last);
        }
    };

    CTabCtrlDyn& m_owner;
    mutable QHash<HintKey, QSize> m_hints;
};

} // namespace

CTabCtrlDyn::CTabCtrlDyn(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new CTabBarDyn(*this));
}

void CTabCtrlDyn::InsertDeviceTab(CIRDevice* device, int index)
{
    const int at = insertTab(index, new QWidget, device->GetName());
    tabBar()->setTabData(at, QVariant::fromValue(static_cast<void*>(device)));
}

CIRDevice* CTabCtrlDyn::GetTabDevice(int index) const
{
    return index >= 0 && index < count() ? DeviceOf(tabBar(), index) : nullptr;
}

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
    delete widget(index);
}
