#pragma once
// A device's panel shown in a plain window, with the label fonts made from a pinned font, panel units of
// 1.5 by 1.5 pixels (600 and 1200 pixels per 40000 and 80000 units) and hosts that record what the panel
// hands to the main window; the mouse, wheel and keys are sent to the windows as the user's would be.
#include "fakes/FakeButtonHost.h"
#include "fakes/FakePanelHost.h"
#include "panels/ButtonFonts.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

// A button that records its clicks instead of running an action.
class RecordingButton : public CUserButton
{
public:
    struct Record {
        DWORD flags;
        WORD code;
        BOOL pressed; // the button was held when the click came
    };
    int Click(DWORD flags, WORD code, LPARAM) override
    {
        clicks.append({flags, code, CHoldOwner::IsPressed(this)});
        return 1;
    }
    QList<Record> clicks;
};

class PanelWindow : public ::testing::Test
{
protected:
    static constexpr QSize kPanel{300, 240};

    void SetUp() override
    {
        g_nPanelCx = 200;
        g_nPanelCy = 160;
        g_nPanelScaleX = 600;
        g_nPanelScaleY = 1200;
        fonts = MakeButtonFonts(QFont(QStringLiteral("DejaVu Sans"), 8));
        g_pButtonFonts = &fonts;
        window.resize(kPanel);
        window.show();
    }
    void TearDown() override { g_pButtonFonts = nullptr; }

    void Show() { device.ShowPanel(&window, QRect(QPoint(), kPanel), kPanel); }
    CIRDevicePanel* Panel() const { return device.GetPanel(); }

    RecordingButton* Add(const QString& label, RECT rect)
    {
        auto* button = new RecordingButton;
        button->SetDevice(&device);
        device.AddItem(button);
        button->CreateButton(&device, label, 0, rect, -1, -1, -1);
        return button;
    }

    static void Mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers, QPoint global = {-1, -1})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global == QPoint(-1, -1) ? target->mapToGlobal(local) : global, button, buttons,
                          modifiers);
        QCoreApplication::sendEvent(target, &event);
    }
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &event);
    }

    QDialog window;
    FakeButtonHost host;
    FakePanelHost panels;
    QList<QFont> fonts;
    CIRDevice device;
};
