// Device sets, device templates and new configurations written and read back through real files.
#include "ConfigFiles.h"

#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{

DWORD DwordAt(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

CUserButton* Button(const CIRDevice* device, int index = 0)
{
    return dynamic_cast<CUserButton*>(device->GetItemAt(index));
}

struct SetVersionCase {
    int version;
    bool accepted;
};

struct AspectCase {
    int aspect;
    DWORD cx, cy;
};

} // namespace

class DeviceFileTest : public ConfigFileTest
{
protected:
    // "TV" with a button "Power" and a macro "Sleep" of a delay step then Power; "Amp" with a button "Vol".
    void BuildTwoDevices()
    {
        config.AppendNewDevice("TV");
        config.AppendNewDevice("Amp");
        tv = config.m_pDevices[0];
        power = AddButton(*tv, "Power");
        auto* sleep = AddButton(*tv, "Sleep");
        auto* step = new CClickDelayUserButton;
        step->SetDelay(30);
        config.m_pClickDelayButtons.append(step);
        sleep->m_macroSteps.Add(step, 0);
        sleep->m_macroSteps.Add(power, 0);
        AddButton(*config.m_pDevices[1], "Vol");
        auto* unused = new CClickDelayUserButton;
        config.m_pClickDelayButtons.append(unused);
    }
    // The bytes written to a real file and read back.
    QByteArray ThroughFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(Path(name)).path());
        Write(name, bytes);
        return Read(name);
    }

    CIRDevice* tv = nullptr;
    CUserButton* power = nullptr;
};

// A set holds the configuration's header, the one device and only the delay steps it uses; added back it
// comes after every other device, its macro pointing at its own button and its own copy of the step.
TEST_F(DeviceFileTest, DeviceSetRoundTripsAndIsAppendedWithItsOwnSteps)
{
    BuildTwoDevices();
    config.m_acrCustomColors[0] = 0x123456;
    const QByteArray set = ThroughFile("\\DeviceSets\\TV.cfgx", config.StoreDeviceSet(tv));
    ASSERT_GE(set.size(), 96);
    EXPECT_EQ(DwordAt(set, 0), 339u);
    EXPECT_EQ(DwordAt(set, 16), 0x123456u);
    EXPECT_EQ(DwordAt(set, 80), DWORD(g_nPanelCx));

    config.m_acrCustomColors = {};
    const QList<CIRDevice*> added = config.AddDeviceSet(set);
    ASSERT_EQ(added.size(), 1);
    ASSERT_EQ(config.GetDeviceCount(), 3);
    CIRDevice* copy = config.m_pDevices[2];
    EXPECT_EQ(added[0], copy);
    EXPECT_EQ(copy->GetName(), "TV");
    ASSERT_EQ(copy->GetItemCount(), 2);
    const CUserButton* sleep = Button(copy, 1);
    ASSERT_EQ(sleep->m_macroSteps.GetSize(), 2);
    EXPECT_EQ(sleep->m_macroSteps.GetAt(1), Button(copy, 0)) << "the copy's macro names the copy's button";
    EXPECT_EQ(config.m_pClickDelayButtons.size(), 3) << "one step more: the one the device uses";
    EXPECT_EQ(sleep->m_macroSteps.GetAt(0), config.m_pClickDelayButtons.last());
    EXPECT_EQ(config.m_acrCustomColors[0], COLORREF(0x123456)) << "the set's colours are offered";
    EXPECT_EQ(g_pArchive, nullptr);
    EXPECT_EQ(g_nConfigVersion, kCurrentConfigVersion);

    // The whole configuration, written and loaded again, keeps the added device.
    ASSERT_EQ(config.SaveConfiguration(true), -1);
    CConfiguration reloaded;
    QFile file(Path("\\Quilvane.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(reloaded.LoadConfiguration(file), 339);
    EXPECT_EQ(reloaded.GetDeviceCount(), 3);
}

// A set saved from this configuration, or added twice, brings the GUIDs of devices and buttons already here.
TEST_F(DeviceFileTest, AddedDevicesAndButtonsGetFreshGuidsWhereTheirsAreTaken)
{
    BuildTwoDevices();
    const QByteArray set = config.StoreDeviceSet(tv);
    const QByteArray tvGuid = tv->m_aGuid;
    const QByteArray powerGuid = power->m_aGuid;
    ASSERT_EQ(tvGuid.size(), 16);
    ASSERT_EQ(powerGuid.size(), 16);
    config.AddDeviceSet(set);
    config.AddDeviceSet(set);
    ASSERT_EQ(config.GetDeviceCount(), 4);
    QSet<QByteArray> deviceGuids;
    QSet<QByteArray> buttonGuids;
    for (const CIRDevice* device : std::as_const(config.m_pDevices)) {
        deviceGuids.insert(device->m_aGuid);
        for (int i = 0; i < device->GetItemCount(); ++i)
            buttonGuids.insert(Button(device, i)->m_aGuid);
    }
    EXPECT_EQ(deviceGuids.size(), 4);
    EXPECT_EQ(buttonGuids.size(), 7);
    EXPECT_FALSE(deviceGuids.contains(QByteArray()));
    EXPECT_EQ(tv->m_aGuid, tvGuid) << "the devices already here keep theirs";
    EXPECT_EQ(power->m_aGuid, powerGuid);
}

// Any configuration file of version 328 to 339 is a device set; older and newer ones are refused with the
// configuration as it was.
TEST_F(DeviceFileTest, DeviceSetVersionsOutsideTheirRangeAreRefused)
{
    const SetVersionCase cases[] = {{327, false}, {328, true}, {330, true}, {339, true}, {340, false}};
    config.AppendNewDevice("Amp");
    for (const SetVersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        const int before = config.GetDeviceCount();
        StoredHeader header;
        header.colors = {0x00FF00};
        const QByteArray set = ThroughFile("\\DeviceSets\\Old.cfgx", OneDeviceFile(c.version, header));
        if (c.accepted) {
            EXPECT_EQ(config.AddDeviceSet(set).size(), 1);
            EXPECT_EQ(config.GetDeviceName(before), "TV");
            EXPECT_EQ(config.m_pDevices[before]->GetItemCount(), 1);
        } else {
            EXPECT_THROW(config.AddDeviceSet(set), CArchiveException);
            EXPECT_EQ(config.GetDeviceCount(), before);
        }
        EXPECT_EQ(g_nConfigVersion, kCurrentConfigVersion);
        EXPECT_EQ(g_pArchive, nullptr);
    }
    EXPECT_EQ(config.m_acrCustomColors[0], COLORREF(0x00FF00)) << "from 331 on";
    EXPECT_EQ(g_nPanelCx, 200) << "the set's panel size changes nothing";
}

TEST_F(DeviceFileTest, DamagedDeviceSetLeavesTheConfigurationAsItWas)
{
    BuildTwoDevices();
    const QByteArray set = config.StoreDeviceSet(tv);
    const qsizetype steps = config.m_pClickDelayButtons.size();
    for (const qsizetype cut : {qsizetype(0), qsizetype(50), qsizetype(100), set.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(config.AddDeviceSet(set.left(cut)), CArchiveException);
        EXPECT_EQ(config.GetDeviceCount(), 2);
        EXPECT_EQ(config.m_pClickDelayButtons.size(), steps);
        EXPECT_EQ(config.GetDeviceName(0), "TV");
    }
}

// A template carries no GUIDs and no signal data; each device made from it has GUIDs of its own.
TEST_F(DeviceFileTest, TemplateRoundTripsWithoutGuidsAndGivesEachInsertNewOnes)
{
    BuildTwoDevices();
    power->m_sigCommand.SetData(QByteArray::fromHex("0a14"), 0, 0, 1);
    tv->m_nDelayFactor = 40;
    const QByteArray bytes = ThroughFile("\\Templates\\TV.QVN4T", config.StoreDeviceTemplate(tv));
    EXPECT_FALSE(config.IsSavingTemplate());
    EXPECT_EQ(DwordAt(bytes, 0), 339u);
    EXPECT_FALSE(bytes.contains(tv->m_aGuid));
    EXPECT_FALSE(bytes.contains(power->m_aGuid));

    CIRDevice* first = config.InsertDeviceFromTemplate(bytes, 1);
    CIRDevice* second = config.InsertDeviceFromTemplate(bytes, 99);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(config.m_pDevices.indexOf(first), 1);
    EXPECT_EQ(config.m_pDevices.indexOf(second), 3) << "an index past the end appends";
    EXPECT_EQ(first->GetName(), "TV");
    EXPECT_EQ(first->m_nDelayFactor, 25) << "send settings go back to their defaults";
    ASSERT_EQ(first->GetItemCount(), 2);
    EXPECT_TRUE(Button(first)->m_sigCommand.IsEmpty(0));
    EXPECT_EQ(Button(first, 1)->m_macroSteps.GetAt(1), Button(first));
    for (const QByteArray& guid : {first->m_aGuid, second->m_aGuid, Button(first)->m_aGuid, Button(second)->m_aGuid})
        EXPECT_EQ(guid.size(), 16);
    EXPECT_NE(first->m_aGuid, second->m_aGuid);
    EXPECT_NE(Button(first)->m_aGuid, Button(second)->m_aGuid);
    EXPECT_NE(first->m_aGuid, tv->m_aGuid);
}

// A template of a newer format or a damaged one is refused, as is one whose device is of another class.
TEST_F(DeviceFileTest, NewerOrDamagedTemplatesAreRefused)
{
    BuildTwoDevices();
    const QByteArray good = config.StoreDeviceTemplate(tv);
    QByteArray newer = good;
    newer[0] = char(0x54); // 340
    QByteArray negative = good;
    negative.replace(0, 4, QByteArray::fromHex("ffffffff"));
    ButtonFile wrongClass(339);
    wrongClass.Dw(339);
    WriteButton(wrongClass, "Play", 0, 0, 0, "CUserButton", {});
    const QByteArray cases[] = {newer, negative, good.left(good.size() - 2), wrongClass.Data()};
    for (const QByteArray& bytes : cases) {
        EXPECT_THROW(config.InsertDeviceFromTemplate(bytes, 0), CArchiveException);
        EXPECT_EQ(config.GetDeviceCount(), 2);
        EXPECT_EQ(config.m_pClickDelayButtons.size(), 2);
        EXPECT_EQ(g_nConfigVersion, kCurrentConfigVersion);
    }
}

// The panel size of a new configuration comes from the chosen shape and the template's 200 x 160 size.
TEST_F(DeviceFileTest, NewConfigurationTakesItsPanelSizeFromTheAspect)
{
    g_nPanelDefaultCx = 200;
    g_nPanelDefaultCy = 160;
    BuildTwoDevices();
    const AspectCase cases[] = {{50, 200, 400}, {200, 320, 160}, {125, 200, 160}, {100, 160, 160}};
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(c.aspect);
        for (const bool bCopy : {true, false}) {
            const QByteArray bytes = config.StoreConfigurationCopy(bCopy, c.aspect, "*New");
            EXPECT_EQ(DwordAt(bytes, 80), c.cx);
            EXPECT_EQ(DwordAt(bytes, 84), c.cy);
        }
    }
}

TEST_F(DeviceFileTest, NewConfigurationsLoadAsACopyOrOneEmptyDevice)
{
    BuildTwoDevices();
    QDir().mkpath(Path("\\UserConfigs"));
    Write("\\UserConfigs\\Copy.cfg", config.StoreConfigurationCopy(true, 125, "*New"));
    Write("\\UserConfigs\\Empty.cfg", config.StoreConfigurationCopy(false, 125, "*New"));
    for (const auto& [name, devices] : {std::pair{"\\UserConfigs\\Copy.cfg", QStringList{"TV", "Amp"}},
                                        std::pair{"\\UserConfigs\\Empty.cfg", QStringList{"*New"}}}) {
        SCOPED_TRACE(name);
        CConfiguration loaded;
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_EQ(loaded.LoadConfiguration(file), 339);
        QStringList names;
        for (int i = 0; i < loaded.GetDeviceCount(); ++i)
            names.append(loaded.GetDeviceName(i));
        EXPECT_EQ(names, devices);
        EXPECT_EQ(loaded.m_pClickDelayButtons.size(), devices.size() == 2 ? 1 : 0) << "the unused step is dropped";
    }
}
