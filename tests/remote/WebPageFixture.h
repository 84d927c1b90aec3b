#pragma once
// What the page tests build on: a model of devices, remotely clicked buttons and icons as the main window
// gives them, and a device "TV" on an 800 x 600 pixel panel.
#include "app/IconImages.h"
#include "panels/PanelBuild.h"
#include "panels/PanelGeometry.h"
#include "remote/WebPageBuilder.h"

#include <QList>
#include <QPair>
#include <QSize>
#include <gtest/gtest.h>

// Five own icons (code 4 also stands for unknown codes) and one pack icon (code -2).
inline void BuildTestIcons(CIconImages& icons)
{
    CIconTables tables;
    for (const char* name : {"IDI_AAMAINICON", "IDI_CLOSE", "IDI_DOT", "IDI_DOWN", "IDI_EJECT"})
        tables.ownRows.append({QString::fromLatin1(name), 0});
    tables.packRows.append({QStringLiteral("IDI_CLOSE"), 0});
    tables.strPackRoot = kOwnIconRoot;
    icons.BuildIconLists(tables);
}

class WebPageModel : public IWebPageModel
{
public:
    WebPageModel() { BuildTestIcons(icons); }
    ~WebPageModel() override
    {
        for (CIRDevice* device : devices) {
            device->DestroyPanel();
            delete device;
        }
    }
    WebPageModel(const WebPageModel&) = delete;
    WebPageModel& operator=(const WebPageModel&) = delete;

    CIRDevice* AddDevice(const QString& name)
    {
        auto* device = new CIRDevice;
        device->SetName(name);
        devices.append(device);
        return device;
    }

    int GetDeviceCount() override { return int(devices.size()); }
    CIRDevice* GetDevice(int index) override { return devices.value(index); }
    BOOL RegisterRemoteTrigger(CObject* button) override
    {
        registered.append(button);
        auto* userButton = dynamic_cast<CUserButton*>(button);
        return userButton && userButton->EnsureGuid();
    }
    QImage GetIcon(int nCode, int nSizeIndex) override
    {
        asked.append({nCode, nSizeIndex});
        return icons.GetIcon(nCode, nSizeIndex);
    }

    QList<CIRDevice*> devices; // owned
    QList<CObject*> registered;
    QList<QPair<int, int>> asked; // code and size index of each icon asked for
    CIconImages icons;
};

// The panel size and the device TV; the panel globals are restored afterwards.
struct WebPagePanel {
    WebPagePanel() { SetPanel({800, 600}); }
    ~WebPagePanel()
    {
        g_nPanelCx = m_saved[0];
        g_nPanelCy = m_saved[1];
        g_nPanelScaleX = m_saved[2];
        g_nPanelScaleY = m_saved[3];
    }
    WebPagePanel(const WebPagePanel&) = delete;
    WebPagePanel& operator=(const WebPagePanel&) = delete;

    // A 200 x 160 dialog-unit panel of this many pixels.
    static void SetPanel(QSize pixels)
    {
        g_nPanelCx = 200;
        g_nPanelCy = 160;
        g_nPanelScaleX = pixels.width() * 2;
        g_nPanelScaleY = pixels.height() * 5;
    }
    static QByteArray Template()
    {
        QByteArray page;
        EXPECT_TRUE(CWebPageBuilder::LoadHtmlResource(IDR_HTML_DEVICE_PAGE, page));
        return page;
    }
    static CUserButton* AddIconButton(CIRDevice& device, const QString& label, RECT rect, int icon, int iconSize)
    {
        auto* button = new CUserButton;
        button->SetDevice(&device);
        device.AddItem(button);
        button->CreateButton(&device, label, 0, rect, icon, -1, iconSize);
        return button;
    }

    PanelHost host;
    WebPageModel model;
    CIRDevice* device = model.AddDevice(QStringLiteral("TV"));

private:
    int m_saved[4] = {g_nPanelCx, g_nPanelCy, g_nPanelScaleX, g_nPanelScaleY};
};

class WebPageTest : public ::testing::Test, public WebPagePanel
{
};
