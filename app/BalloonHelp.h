#pragma once
// The guidance balloon on the screen: a frameless top-most popup in the shape of a speech balloon whose
// pointer touches the anchor. It never takes the focus; a click hides it and lets its window go a few
// seconds later, so that the guidance waits before the next tip.
#include "app/Guidance.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class CBalloonWindow;

class CBalloonHelp : public IGuidanceBalloon
{
public:
    static constexpr int kClickedCloseMs = 5000;

    CBalloonHelp() = default;
    ~CBalloonHelp() override;
    CBalloonHelp(const CBalloonHelp&) = delete;
    CBalloonHelp& operator=(const CBalloonHelp&) = delete;

    void Show(const QString& text, QPoint anchor, QWidget* parent) override;
    void Hide(int delayMs) override;
    bool WasClicked() override;
    bool HasWindow() const override { return !m_pWnd.isNull(); }

    // The window while it exists, for tests and placement.
    QWidget* Window() const;
    // What a click on the balloon does.
    void OnClicked();

private:
    QPointer<CBalloonWindow> m_pWnd;
    bool m_bClicked = false;
};

class CBalloonWindow : public QWidget
{
public:
    CBalloonWindow(CBalloonHelp& owner, const QString& text);
    // Places the window so that the pointer's tip is at the screen point.
    void PointAt(QPoint screenPoint);
    QPoint PointerTip() const { return m_ptTip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPainterPath Outline() const;

    CBalloonHelp& m_owner;
    QString m_strText;
    QRect m_rcBody; // the rounded body holding the text
    QPoint m_ptTip; // the pointer's tip in window coordinates
};
