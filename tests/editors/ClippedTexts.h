#pragma once
// The texts of a window that do not show whole: a labelled control narrower than its size hint, or lower than
// the height its wrapped text needs at its width, and a title the title bar would cut.
#include "app/TitleFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>

// DejaVu Sans, which every machine of ours has, for the object's life.
class CPinnedFont
{
public:
    CPinnedFont() : m_previous(QApplication::font()) { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9)); }
    ~CPinnedFont() { QApplication::setFont(m_previous); }

private:
    QFont m_previous;
};

inline QString TextOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* frame = qobject_cast<const QGroupBox*>(widget))
        return frame->title();
    return {};
}

// The title first.
inline QStringList ClippedTexts(QWidget& window)
{
    QStringList clipped;
    if (window.width() < TitleBarWidth(window))
        clipped << "title: " + window.windowTitle();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QString text = TextOf(widget);
        if (text.isEmpty() || !widget->isVisibleTo(&window))
            continue;
        const QSize least = widget->minimumSizeHint();
        const int height = widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : least.height();
        if (widget->width() < least.width() || widget->height() < height)
            clipped << text;
    }
    return clipped;
}
