/*
 * Checks how devices with their buttons, groups and links go to an archive and come back. Loading
 * runs in two passes: first the objects, then the link blocks, which turn stored references into
 * pointers between them. Some tests store a live Configuration and load it again, others write
 * records of older versions with ButtonFile, and the last ones feed bad or shortened data. The
 * version is passed in the global g_nConfigVersion, which has to be set before an archive is read.
 */
#include "panels/IRDevice.h"

#include "PanelBuild.h"
#include "PanelFiles.h"
#include "panels/PanelClasses.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

// GoogleTest builds a new fixture for each test, so the host's device list and flags do not carry
// over from one test to the next.
class DeviceArchive : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPanelClasses(); }

    // Reads a device record and its link block from a file of the builder's version; every byte must
    // be read.
    std::unique_ptr<CIRDevice> Load(const ButtonFile& f)
    {
        // The archive gets the bytes alone; the reading code learns their layout from this global.
        // With another number it would expect other fields than the builder wrote.
        g_nConfigVersion = f.Version();
        CArchive ar(f.Data());
        std::unique_ptr<CIRDevice> device(ar.ReadObjectOf<CIRDevice>());
        device->SerializeLinks(ar);
        EXPECT_EQ(ar.Remaining(), 0) << "version " << f.Version();
        return device;
    }

    // A device with one plain button and the link block of the version.
    std::unique_ptr<CIRDevice> LoadWithOneButton(int version, const StoredDevice& stored)
    {
        ButtonFile f(version);
        const int device = WriteDevice(f, stored);
        f.Count(1);
        WriteButton(f, "Power", device, device);
        // Up to version 317 a list of the buttons with key triggers follows the items. It is empty
        // here, but its count must still be written, or the link block would be read in its place.
        if (version < 318)
            f.Count(0);
        WriteButtonLinks(f);
        WriteDeviceLinkTail(f);
        return Load(f);
    }

    ButtonFileEnvironment env;
    PanelHost host;
};

// Two devices; the first has a power-on button, a macro, a group with two buttons and an activator, and
// the macro steps to buttons of both devices and into the group.
struct Configuration {
    // The items are added in the order in which the tests fetch them by index: power 0, macro 1,
    // group 2. Both devices get their buttons before the first link is made, since links lead to
    // either device. Values such as the delay factor of 33, where a new device has 25, make a
    // field lost on the way show.
    Configuration()
    {
        power = AddButton(tv, "Power", {10, 10, 70, 40});
        macro = AddButton(tv, "Watch", {80, 10, 140, 40});
        group = AddGroup(tv, "Numbers", {10, 50, 200, 150});
        one = AddButton(*group, "1", {10, 30, 50, 60});
        two = AddButton(*group, "2", {60, 30, 100, 60});
        receiverOn = AddButton(receiver, "On", {10, 10, 70, 40});
        tv.SetName("TV");
        receiver.SetName("Receiver");
        macro->m_nAction = ACTION_MACRO;
        macro->m_macroSteps.Add(power, 0);
        macro->m_macroSteps.Add(receiverOn, 4);
        macro->m_macroSteps.Add(one, 0x10);
        macro->m_activators.Add(receiverOn, 0);
        // The trigger is put in the field with no call to register it. If the loaded device still
        // lists the macro among its key triggers, loading has built that list from the items.
        macro->m_dwKeyTrigger = 0x241;
        group->m_aActivators.Add(power, 0);
        group->m_cdGroup.m_bySetFlags = CColor_Def::kFillSet;
        group->m_cdGroup.m_clrFill = 0x808080;
        tv.m_pPowerOnButton = power;
        tv.m_tsPowerOnWait = 8;
        tv.m_aActivators.Add(receiverOn, 0);
        tv.m_aDongles = QByteArray::fromHex("01000100");
        tv.m_nBand = 1;
        tv.SetZone(2);
        tv.m_nUnitCode = 3;
        tv.SetUeiCode(1, 2, 3);
        tv.m_nSendMethod = SENDMETHOD_ALL_SEGMENTS;
        tv.m_nDelayFactor = 33;
        tv.m_wFlags = DEVF_NO_WEB;
        tv.m_dwReserved2 = 0x55;
        tv.m_nDeviceType = 4;
        tv.m_cdPanel.m_bySetFlags = CColor_Def::kTextSet;
    }
    CIRDevice tv;
    CIRDevice receiver;
    CUserButton* power;
    CUserButton* macro;
    CButtonGroup* group;
    CUserButton* one;
    CUserButton* two;
    CUserButton* receiverOn;
};

} // namespace

// Equal bytes show that nothing stored is lost or put in another field by loading. They would also
// be equal if a field were left out both when storing and when loading, which is why the single
// values are checked as well.
TEST_F(DeviceArchive, ConfigurationStoresLoadsAndStoresAgainToTheSameBytes)
{
    Configuration config;
    host.devices = {&config.tv, &config.receiver};
    const QByteArray first = StoreDevices(host.devices);

    const QList<CIRDevice*> loaded = LoadDevices(first);
    ASSERT_EQ(loaded.size(), 2);
    // LoadDevices returns raw pointers; from here the unique_ptrs free the devices, also when an
    // ASSERT ends the test early.
    const std::unique_ptr<CIRDevice> tv(loaded[0]), receiver(loaded[1]);
    host.devices = loaded;
    EXPECT_TRUE(SameBytes(StoreDevices(loaded), first));

    EXPECT_EQ(tv->GetName(), "TV");
    EXPECT_EQ(tv->m_aGuid, config.tv.m_aGuid);
    EXPECT_EQ(tv->m_aDongles.toHex(), "01000100");
    EXPECT_EQ(tv->m_nBand, 1);
    EXPECT_EQ(tv->GetZone(), 2);
    EXPECT_EQ(tv->m_nUnitCode, 3);
    EXPECT_EQ(tv->m_nUeiType, 1);
    EXPECT_EQ(tv->m_nRepeat, 3);
    EXPECT_EQ(tv->m_nSendMethod, SENDMETHOD_ALL_SEGMENTS);
    EXPECT_EQ(tv->m_nDelayFactor, 33);
    EXPECT_EQ(tv->m_wFlags, DEVF_NO_WEB);
    EXPECT_EQ(tv->m_dwReserved2, 0x55u);
    EXPECT_EQ(tv->m_nDeviceType, 4);
    EXPECT_EQ(tv->m_tsPowerOnWait, 8);
    EXPECT_EQ(tv->m_cdPanel.m_bySetFlags, CColor_Def::kTextSet);

    ASSERT_EQ(tv->GetItemCount(), 3);
    auto* power = dynamic_cast<CUserButton*>(tv->GetItemAt(0));
    auto* macro = dynamic_cast<CUserButton*>(tv->GetItemAt(1));
    auto* group = dynamic_cast<CButtonGroup*>(tv->GetItemAt(2));
    ASSERT_TRUE(power && macro && group);
    auto* receiverOn = dynamic_cast<CUserButton*>(receiver->GetItemAt(0));
    EXPECT_EQ(tv->m_pPowerOnButton, power);
    EXPECT_EQ(tv->m_aActivators.GetAt(0), receiverOn);
    ASSERT_EQ(macro->m_macroSteps.GetSize(), 3);
    EXPECT_EQ(macro->m_macroSteps.GetAt(1), receiverOn);
    EXPECT_EQ(macro->m_macroSteps.GetCodeAt(1), 4);
    EXPECT_EQ(macro->m_macroSteps.GetAt(2), group->GetItemAt(0));
    EXPECT_EQ(group->m_aActivators.GetAt(0), power);
    EXPECT_EQ(group->GetDevice(), tv.get());
    EXPECT_EQ(group->m_cdGroup.m_clrFill, 0x808080u);
    EXPECT_EQ(tv->GetKeyTriggers(), QList<CUserButton*>{macro}) << "rebuilt from the items";
}

TEST_F(DeviceArchive, ADeviceWithoutItemsKeepsEveryStoredField)
{
    CIRDevice device;
    device.SetName("Empty");
    device.m_dwEditLock = 1;
    host.devices = {&device};
    const QList<CIRDevice*> loaded = LoadDevices(StoreDevices(host.devices));
    const std::unique_ptr<CIRDevice> copy(loaded.value(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_dwEditLock, 1u);
    EXPECT_EQ(copy->m_aGuid, device.m_aGuid);
    EXPECT_EQ(copy->m_nDelayFactor, 25);
    EXPECT_EQ(copy->m_nUeiCode, -1);
    EXPECT_EQ(copy->m_pPowerOnButton, nullptr);
}

// The old format lacks several fields of StoredDevice, so the device must end up with default
// values for them. The delay factor is there but is scaled on loading: 20 becomes 30, and 200
// becomes 300, of which eight bits keep 300 - 256 = 44. At version 315 the stored 20 is taken
// unchanged.
TEST_F(DeviceArchive, Version307HasNoBandSelectionFlagsUeiCodeOrGuid)
{
    StoredDevice stored;
    stored.delayFactor = 20;
    auto device = LoadWithOneButton(307, stored);
    EXPECT_EQ(device->GetName(), "TV");
    EXPECT_EQ(device->m_nBand, 0);
    EXPECT_EQ(device->m_aDongles.toHex(), "01000000");
    EXPECT_EQ(device->m_wFlags, 0);
    EXPECT_EQ(device->m_nUeiType, -1);
    EXPECT_EQ(device->m_nUeiCode, -1);
    EXPECT_EQ(device->m_aGuid.size(), 16) << "the name step makes one";
    EXPECT_EQ(device->m_nDelayFactor, 30) << "one and a half times the stored factor";
    EXPECT_EQ(device->m_nDeviceType, -1);
    auto* button = dynamic_cast<CUserButton*>(device->GetItemAt(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetDevice(), device.get());
    EXPECT_EQ(button->GetParentView(), device.get());

    stored.delayFactor = 200;
    EXPECT_EQ(LoadWithOneButton(307, stored)->m_nDelayFactor, 44) << "300 kept in eight bits";
    stored.delayFactor = 20;
    EXPECT_EQ(LoadWithOneButton(315, stored)->m_nDelayFactor, 20);
}

TEST_F(DeviceArchive, Version308ReadsTheBandButNotTheSelection)
{
    StoredDevice stored;
    stored.band = 3;
    auto device = LoadWithOneButton(308, stored);
    EXPECT_EQ(device->m_nBand, 3);
    EXPECT_EQ(device->m_aDongles.toHex(), "01000000");
}

TEST_F(DeviceArchive, Version316KnewTwoSlots)
{
    StoredDevice stored;
    stored.dongles = "01010101";
    EXPECT_EQ(LoadWithOneButton(316, stored)->m_aDongles.toHex(), "01010000");
    stored.dongles = "01";
    EXPECT_EQ(LoadWithOneButton(316, stored)->m_aDongles.toHex(), "01000000");
}

// A stored selection of another size than four entries is made four after every load, not only for files
// older than 317.
TEST_F(DeviceArchive, SelectionAlwaysHasFourEntries)
{
    StoredDevice stored;
    // Short selections get zeros at the end and long ones lose their tail: 0001 becomes 00010000,
    // and of the six entries in 000000000101 the last two, which are set, are dropped. An empty
    // selection becomes four zeros, not the 01000000 given to versions that store none.
    for (const auto& [version, dongles, expected] :
         {std::tuple{317, "0001", "00010000"}, std::tuple{330, "010001", "01000100"}, std::tuple{339, "", "00000000"},
          std::tuple{339, "000000000101", "00000000"}, std::tuple{339, "00010001", "00010001"}}) {
        stored.dongles = dongles;
        auto device = LoadWithOneButton(version, stored);
        EXPECT_EQ(device->m_aDongles.toHex(), expected) << version << " " << dongles;
        EXPECT_EQ(device->GetSignalFamily(), SIGFAM_IR) << "every entry can be read";
    }
}

// The file lists both buttons as having a trigger, but Play is stored with key 0 and Stop with
// 0x242. The loader must read past the two references and list Stop alone, so the keys of the
// buttons decide, not the stored list.
TEST_F(DeviceArchive, Version317DiscardsTheOldKeyTriggerList)
{
    ButtonFile f(317);
    const int device = WriteDevice(f, StoredDevice{});
    f.Count(2);
    const int first = WriteButton(f, "Play", device, device, 0);
    const int second = WriteButton(f, "Stop", device, device, 0x242);
    f.Count(2).Ref(first).Ref(second);
    WriteButtonLinks(f);
    WriteButtonLinks(f);
    WriteDeviceLinkTail(f);
    auto loaded = Load(f);
    ASSERT_EQ(loaded->GetItemCount(), 2);
    EXPECT_EQ(loaded->GetKeyTriggers(), QList<CUserButton*>{dynamic_cast<CUserButton*>(loaded->GetItemAt(1))});
}

// The GUID arrives with 320; one of any other length than 16 is replaced.
TEST_F(DeviceArchive, Version320ReadsTheGuidAndReplacesOneOfAWrongLength)
{
    StoredDevice stored;
    auto device = LoadWithOneButton(320, stored);
    EXPECT_EQ(device->m_aGuid.toHex(), "00112233445566778899aabbccddeeff");
    // Ten digits are five bytes. Comparing them shows that a wrong GUID is not merely padded or
    // cut to 16 bytes: 0011223344 with zeros added would still begin with the same digits.
    for (const char* guid : {"", "0011223344", "00112233445566778899aabbccddeeff00"}) {
        stored.guid = guid;
        device = LoadWithOneButton(320, stored);
        EXPECT_EQ(device->m_aGuid.size(), 16) << guid;
        EXPECT_NE(device->m_aGuid.toHex().left(10), QByteArray(guid).left(10)) << guid;
    }
}

// The stored values are the same for each row; the version decides which of them are in the file.
// A row adds one field to the row above: 324 brings the UEI type 5, 325 the wait of 12, 332 the
// repeat count 2. Until its version a field shows the default, which is -1 for the UEI type and
// the device type and 0 for the others.
TEST_F(DeviceArchive, RowsArriveWithTheirVersions)
{
    StoredDevice stored;
    stored.flags = DEVF_HIDE_OUTSIDE_LEARN;
    stored.ueiType = 5;
    stored.ueiCode = 99;
    stored.repeat = 2;
    stored.zone = 3;
    stored.powerOnWait = 12;
    stored.sendMethod = 1;
    stored.unitCode = 6;
    stored.reserved2 = 0x77;
    stored.deviceType = 9;
    const struct {
        int version;
        WORD flags;
        int ueiType, repeat, zone;
        qint64 wait;
        int method, unit;
        DWORD reserved2;
        int deviceType;
        BYTE panelFlags;
    } cases[] = {
        {320, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0},   {321, 1, -1, 0, 0, 0, 0, 0, 0, -1, 0},
        {324, 1, 5, 0, 0, 0, 0, 0, 0, -1, 0},    {325, 1, 5, 0, 0, 12, 0, 0, 0, -1, 0},
        {327, 1, 5, 0, 0, 12, 1, 0, 0, -1, 0},   {328, 1, 5, 0, 0, 12, 1, 0, 0x77, -1, 0},
        {329, 1, 5, 0, 0, 12, 1, 0, 0x77, 9, 0}, {331, 1, 5, 0, 0, 12, 1, 0, 0x77, 9, 3},
        {332, 1, 5, 2, 0, 12, 1, 0, 0x77, 9, 3}, {333, 1, 5, 2, 3, 12, 1, 0, 0x77, 9, 3},
        {336, 1, 5, 2, 3, 12, 1, 6, 0x77, 9, 3},
    };
    for (const auto& c : cases) {
        auto device = LoadWithOneButton(c.version, stored);
        EXPECT_EQ(device->m_wFlags, c.flags) << c.version;
        EXPECT_EQ(device->m_nUeiType, c.ueiType) << c.version;
        EXPECT_EQ(device->m_nRepeat, c.repeat) << c.version;
        EXPECT_EQ(device->GetZone(), c.zone) << c.version;
        EXPECT_EQ(device->m_tsPowerOnWait, c.wait) << c.version;
        EXPECT_EQ(device->m_nSendMethod, c.method) << c.version;
        EXPECT_EQ(device->m_nUnitCode, c.unit) << c.version;
        EXPECT_EQ(device->m_dwReserved2, c.reserved2) << c.version;
        EXPECT_EQ(device->m_nDeviceType, c.deviceType) << c.version;
        EXPECT_EQ(device->m_cdPanel.m_bySetFlags, c.panelFlags) << c.version;
    }
}

// The versions lie in pairs on both sides of a change: 324 and 325 for the power-on button, 333
// and 334 for the activators. The device's link block is written step by step here to put real
// references into it.
TEST_F(DeviceArchive, LinkPassReadsPowerOnButtonFrom325AndActivatorsFrom334)
{
    for (const int version : {324, 325, 333, 334}) {
        ButtonFile f(version);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(1);
        const int button = WriteButton(f, "Power", device, device);
        WriteButtonLinks(f);
        if (version >= 325)
            f.Ref(button);
        // The activators are stored as two lists, first the buttons and then their codes, with a
        // count before each.
        if (version >= 334)
            f.Count(1).Ref(button).Count(1).Word(0);
        auto loaded = Load(f);
        CObject* power = loaded->GetItemAt(0);
        EXPECT_EQ(loaded->m_pPowerOnButton, version >= 325 ? power : nullptr) << version;
        EXPECT_EQ(loaded->m_aActivators.GetSize(), version >= 334 ? 1 : 0) << version;
    }
}

namespace
{
// A template or device set as the main window writes it: the device, the click-delay buttons it refers
// to, its own link block.
QByteArray StoreAlone(CIRDevice& device, CClickDelayUserButton& step, PanelHost& host, bool bTemplate)
{
    // The flag is on while the archive is written and off again before the caller loads the bytes,
    // so loading has to tell a template from a device set by the data.
    host.savingTemplate = bTemplate;
    CArchive ar;
    ar.WriteObject(&device);
    CObArray steps;
    steps.m_items = {&step};
    steps.Serialize(ar);
    // The links come last, when the device's buttons and the delay steps are in the archive and
    // can be referred to.
    device.SerializeTemplateLinks(ar);
    host.savingTemplate = false;
    return ar.Bytes();
}

// The delay step is not an item of the device, though macro steps point at it, so it needs an
// owner of its own.
struct LoadedAlone {
    std::unique_ptr<CIRDevice> device;
    std::unique_ptr<CObject> step;
};

// The reads must follow the order in which StoreAlone writes: device, delay steps, links.
LoadedAlone LoadAlone(const QByteArray& bytes)
{
    g_nConfigVersion = kCurrentConfigVersion;
    CArchive ar(bytes);
    LoadedAlone loaded;
    loaded.device.reset(ar.ReadObjectOf<CIRDevice>());
    CObArray steps;
    steps.Serialize(ar);
    loaded.step.reset(steps.m_items.value(0));
    loaded.device->SerializeTemplateLinks(ar);
    EXPECT_EQ(ar.Remaining(), 0);
    return loaded;
}
} // namespace

// A link to the other device would have no target in this file. The macro holds four steps when
// stored: power, receiverOn, one and the delay step. receiverOn is dropped and the rest close up,
// so the group's button moves from index 2 to 1. The group's activators shrink from two to one in
// the same way. The button with the send action loses it, while the macro keeps its own.
TEST_F(DeviceArchive, DeviceSavedAloneKeepsOnlyItsOwnAndDelayLinksAndNeutralSendSettings)
{
    Configuration config;
    CClickDelayUserButton step;
    host.devices = {&config.tv, &config.receiver};
    config.macro->m_macroSteps.Add(&step, 0);
    config.group->m_aActivators.Add(config.receiverOn, 0);
    config.two->m_nAction = ACTION_SEND;

    LoadedAlone loaded = LoadAlone(StoreAlone(config.tv, step, host, false));
    CIRDevice& tv = *loaded.device;
    ASSERT_EQ(tv.GetItemCount(), 3);
    auto* power = dynamic_cast<CUserButton*>(tv.GetItemAt(0));
    auto* macro = dynamic_cast<CUserButton*>(tv.GetItemAt(1));
    auto* group = dynamic_cast<CButtonGroup*>(tv.GetItemAt(2));
    ASSERT_TRUE(power && macro && group);
    EXPECT_EQ(tv.m_aGuid, config.tv.m_aGuid) << "a device set keeps its GUIDs";
    EXPECT_EQ(tv.m_pPowerOnButton, power) << "the power-on button lies on the device";
    EXPECT_EQ(tv.m_aActivators.GetSize(), 0) << "activators are not kept";
    ASSERT_EQ(macro->m_macroSteps.GetSize(), 3);
    EXPECT_EQ(macro->m_macroSteps.GetAt(0), power);
    EXPECT_EQ(macro->m_macroSteps.GetAt(1), group->GetItemAt(0));
    EXPECT_EQ(macro->m_macroSteps.GetAt(2), loaded.step.get()) << "delay steps travel with the device";
    EXPECT_EQ(macro->m_activators.GetSize(), 0) << "the other device's button is dropped";
    EXPECT_EQ(macro->m_nAction, ACTION_MACRO);
    EXPECT_EQ(dynamic_cast<CUserButton*>(group->GetItemAt(1))->m_nAction, ACTION_NONE);
    ASSERT_EQ(group->m_aActivators.GetSize(), 1);
    EXPECT_EQ(group->m_aActivators.GetAt(0), power);

    EXPECT_EQ(tv.m_nDelayFactor, 25);
    EXPECT_EQ(tv.m_nBand, 0);
    EXPECT_EQ(tv.m_wFlags, 0);
    EXPECT_EQ(tv.m_nUeiType, -1);
    EXPECT_EQ(tv.m_nUeiCode, -1);
    EXPECT_EQ(tv.m_nRepeat, 0);
    EXPECT_EQ(tv.m_nSendMethod, SENDMETHOD_PLAIN);
    EXPECT_EQ(tv.m_aDongles.toHex(), "01000000");
    EXPECT_EQ(tv.GetZone(), 2) << "zone, unit code, wait, type, colours and reserved values stay";
    EXPECT_EQ(tv.m_nUnitCode, 3);
    EXPECT_EQ(tv.m_tsPowerOnWait, 8);
    EXPECT_EQ(tv.m_nDeviceType, 4);
    EXPECT_EQ(tv.m_cdPanel.m_bySetFlags, CColor_Def::kTextSet);
    EXPECT_EQ(tv.m_dwReserved2, 0x55u);

    EXPECT_EQ(config.macro->m_activators.GetSize(), 1) << "storing changes nothing in the saved device";
    EXPECT_EQ(config.tv.m_aActivators.GetSize(), 1);
}

TEST_F(DeviceArchive, PowerOnButtonOfAnotherDeviceIsStoredAsNone)
{
    Configuration config;
    CClickDelayUserButton step;
    host.devices = {&config.tv, &config.receiver};
    config.tv.m_pPowerOnButton = config.receiverOn;
    LoadedAlone loaded = LoadAlone(StoreAlone(config.tv, step, host, false));
    EXPECT_EQ(loaded.device->m_pPowerOnButton, nullptr);
}

// Both devices come from the same bytes, so GUIDs that differ between them must be made while
// loading. The buttons need new ones too, or two devices made from one template would share them.
TEST_F(DeviceArchive, TemplateGivesEveryDeviceMadeFromItNewGuids)
{
    Configuration config;
    CClickDelayUserButton step;
    host.devices = {&config.tv, &config.receiver};
    const QByteArray saved = StoreAlone(config.tv, step, host, true);
    LoadedAlone first = LoadAlone(saved);
    LoadedAlone second = LoadAlone(saved);
    EXPECT_EQ(first.device->m_aGuid.size(), 16);
    EXPECT_NE(first.device->m_aGuid, config.tv.m_aGuid);
    EXPECT_NE(first.device->m_aGuid, second.device->m_aGuid);
    auto* firstPower = dynamic_cast<CUserButton*>(first.device->GetItemAt(0));
    auto* secondPower = dynamic_cast<CUserButton*>(second.device->GetItemAt(0));
    EXPECT_NE(firstPower->m_aGuid, config.power->m_aGuid);
    EXPECT_NE(firstPower->m_aGuid, secondPower->m_aGuid);
}

namespace
{
// Loads a hostile device record, expects the archive exception of the cause and frees what was read.
void ExpectRefused(const ButtonFile& f, CArchiveException::Cause cause, const char* what)
{
    g_nConfigVersion = f.Version();
    CArchive ar(f.Data());
    try {
        // There are two reads because one of the files holds two devices and its bad reference is
        // in the second. With the other files the first read has to throw.
        ar.ReadObject(nullptr);
        ar.ReadObject(nullptr);
        ADD_FAILURE() << what << ": loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, cause) << what;
    }
    ar.DeleteLoadedObjects();
}
} // namespace

// The cause tells two kinds of refusal apart. A reference to an object read earlier, where a new
// item is due, gives badIndex. An item that is new but has the wrong class or the wrong parent
// gives badClass. The records end at the bad item, since loading must stop there.
TEST_F(DeviceArchive, ItemsMustBeNewButtonsOrGroupsOfTheirOwnDevice)
{
    {
        ButtonFile f(339);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(1).Ref(device);
        ExpectRefused(f, CArchiveException::badIndex, "the device as its own item");
    }
    {
        ButtonFile f(339);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(2);
        const int button = WriteButton(f, "A", device, device);
        f.Ref(button);
        ExpectRefused(f, CArchiveException::badIndex, "one button twice");
    }
    {
        ButtonFile f(339);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(1);
        const int button = WriteButton(f, "A", device, device);
        WriteDevice(f, StoredDevice{});
        f.Count(1).Ref(button);
        ExpectRefused(f, CArchiveException::badIndex, "a button of another device");
    }
    {
        ButtonFile f(339);
        WriteDevice(f, StoredDevice{});
        f.Count(1);
        WriteButton(f, "A", 0, 0);
        ExpectRefused(f, CArchiveException::badClass, "a button without its device as parent");
    }
    {
        ButtonFile f(339);
        WriteDevice(f, StoredDevice{});
        f.Count(1);
        f.NewObject("CColor_Def");
        f.Colors(0, 0);
        ExpectRefused(f, CArchiveException::badClass, "a colour record as item");
    }
    {
        ButtonFile f(339);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(1);
        WriteGroup(f, "G", device, device, 1, [&](int) { WriteButton(f, "A", device, device); });
        ExpectRefused(f, CArchiveException::badClass, "a group's child with the device as parent");
    }
}

TEST_F(DeviceArchive, AFileCutShortFreesWhatWasRead)
{
    Configuration config;
    host.devices = {&config.tv, &config.receiver};
    const QByteArray bytes = StoreDevices(host.devices);
    // The lengths run from 0 to one byte less than the whole file, so the cut falls in the objects
    // as well as in the links, and each must end in an archive exception.
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        CArchive ar(bytes.left(size));
        g_nConfigVersion = kCurrentConfigVersion;
        try {
            CObArray devices;
            devices.Serialize(ar);
            for (CObject* device : devices.m_items)
                static_cast<CIRDevice*>(device)->SerializeLinks(ar);
            ADD_FAILURE() << "a file cut at " << size << " loaded";
        } catch (const CArchiveException&) {
        }
        // The archive is declared outside the try block, so after the exception it can still free
        // the objects it created; the devices array is gone by then.
        ar.DeleteLoadedObjects();
    }
}
