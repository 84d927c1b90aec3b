#pragma once
// Devices, groups and buttons built in code, a host that holds them as the main window does, and the
// configuration's device array with its link blocks stored and loaded as the configuration file does.
#include "fakes/FakeButtonHost.h"
#include "panels/ButtonGroup.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"

#include <QList>
#include <gtest/gtest.h>
#include <memory>

// Objects are held when some device of `devices` holds them, as the main window answers.
class PanelHost : public FakeButtonHost
{
public:
    BOOL IsButtonOwned(CObject* object, BOOL countClickDelay) const override
    {
        if (!object)
            return 0;
        if (object->IsKindOf(RUNTIME_CLASS(CClickDelayUserButton)))
            return countClickDelay;
        if (object->IsKindOf(RUNTIME_CLASS(CDeviceDelayButton)))
            return 1;
        for (CIRDevice* device : devices) {
            if (device->Contains(object))
                return 1;
        }
        return 0;
    }
    QList<CIRDevice*> devices;
};

inline CUserButton* AddButton(CIRDevice& device, const QString& label, RECT rect = {30, 24, 90, 48})
{
    auto* button = new CUserButton;
    button->SetDevice(&device);
    device.AddItem(button);
    button->CreateButton(&device, label, 0, rect, -1, -1, -1);
    return button;
}

// Groups have a frame, as loading gives every group.
inline CButtonGroup* AddGroup(CIRDevice& device, const QString& label, RECT rect = {20, 20, 300, 200})
{
    auto* group = new CButtonGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, label, WS_BORDER, rect, 0, 0);
    return group;
}

inline CButtonGroup* AddGroup(CButtonGroup& parent, const QString& label, RECT rect = {10, 10, 200, 150})
{
    auto* group = new CButtonGroup;
    group->SetDevice(parent.GetDevice());
    parent.AddChild(group);
    group->SetupWindow(&parent, label, WS_BORDER, rect, 0, 0);
    return group;
}

inline CUserButton* AddButton(CButtonGroup& group, const QString& label, RECT rect = {10, 10, 60, 40})
{
    return group.AddButton(label, 0, rect, -1, -1, -1);
}

// The devices as the configuration stores them: the device array, then each device's link block.
inline QByteArray StoreDevices(const QList<CIRDevice*>& devices)
{
    g_nConfigVersion = kCurrentConfigVersion;
    CArchive ar;
    CObArray array;
    array.m_items = QList<CObject*>(devices.cbegin(), devices.cend());
    array.Serialize(ar);
    for (CIRDevice* device : devices)
        device->SerializeLinks(ar);
    return ar.Bytes();
}

// Loads what StoreDevices wrote; the devices belong to the caller. Every byte must be read.
inline QList<CIRDevice*> LoadDevices(const QByteArray& bytes, int version = kCurrentConfigVersion)
{
    g_nConfigVersion = version;
    CArchive ar(bytes);
    CObArray array;
    array.Serialize(ar);
    QList<CIRDevice*> devices;
    for (CObject* object : array.m_items)
        devices.append(dynamic_cast<CIRDevice*>(object));
    for (CIRDevice* device : devices)
        device->SerializeLinks(ar);
    EXPECT_EQ(ar.Remaining(), 0);
    g_nConfigVersion = kCurrentConfigVersion;
    return devices;
}

// Names the first differing byte instead of printing long data whole.
inline ::testing::AssertionResult SameBytes(const QByteArray& actual, const QByteArray& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at << ": "
                                         << actual.mid(at - 8, 24).toHex(' ').constData() << " where "
                                         << expected.mid(at - 8, 24).toHex(' ').constData() << " was expected";
}
