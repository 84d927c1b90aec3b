/*
 * Writes button files by hand in chosen format versions, loads them and checks the state groups
 * and state buttons that come out. The stored order matters: a device, its groups, then the link
 * blocks, whose layout changes with the version. Links name earlier objects by the numbers the
 * write helpers return. Two tests also go the other way: one stores a loaded device again and
 * compares the bytes, the other sends a live device through an archive in template mode.
 */
#include "panels/StateGroup.h"

#include "PanelBuild.h"
#include "PanelFiles.h"
#include "panels/PanelClasses.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

// A stored IR timing long enough to be a real code.
constexpr const char* kTiming = "0a140a140a140a140a140a140a140a14";

class StateGroupArchive : public ::testing::Test
{
protected:
    // The panel classes must be known to loading before a test reads its first file.
    void SetUp() override { RegisterPanelClasses(); }

    // The device with state groups "A" and "B" of two states each, in one cluster, the first group
    // pending; the link blocks as the version writes them, each group naming the other's first state as
    // an activator where the version keeps group activators.
    static std::unique_ptr<ButtonFile> ClusterFile(int version)
    {
        auto file = std::make_unique<ButtonFile>(version);
        ButtonFile& f = *file;
        f.Count(1);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(2);
        StoredStateGroup pending;
        pending.clusterPending = 1;
        // The returned list holds the group's own number first and its first state's number
        // second. The link blocks use [0] for a cluster member and [1] for an activator.
        const QList<int> a = WriteStateGroup(f, "A", device, device, 2, pending);
        const QList<int> b = WriteStateGroup(f, "B", device, device, 2);
        // Versions before 318 have one more count at this place, written here as an empty list.
        if (version < 318)
            f.Count(0);
        // The blocks follow the order of the groups, so the first belongs to "A" and names B's
        // objects.
        WriteClusterLinks(f, b[1], b[0]);
        WriteClusterLinks(f, a[1], a[0]);
        WriteDeviceLinkTail(f);
        return file;
    }

    // One state group's link block: its two states', then activator and cluster by the version.
    static void WriteClusterLinks(ButtonFile& f, int activator, int member)
    {
        const int v = f.Version();
        // The links of the two states come before the group's own in every version, including
        // those below 216, where nothing follows them.
        WriteGroupLinks(f, 2);
        // From 336 on there is only the cluster list with its codes. Versions 331 to 335 store
        // activators and clusters, each with codes, and 216 to 330 store both without codes. The
        // activator code is 2 so that a code read from the file differs from the 0 expected where
        // none is stored.
        if (v >= 336) {
            f.Count(1).Ref(member).Count(1).Word(0);
        } else if (v >= 331) {
            f.Count(1).Ref(activator).Count(1).Word(2);
            f.Count(1).Ref(member).Count(1).Word(0);
        } else if (v >= 216) {
            f.Count(1).Ref(activator);
            f.Count(1).Ref(member);
        }
    }

    // The groups are reached through the device, so a and b are valid only as long as this struct
    // keeps it.
    struct Loaded {
        std::unique_ptr<CIRDevice> device;
        CStateGroup* a = nullptr;
        CStateGroup* b = nullptr;
    };
    static Loaded Load(const ButtonFile& f)
    {
        const QList<CIRDevice*> devices = LoadDevices(f.Data(), f.Version());
        // value(0) gives null for an empty list. A failed load then leaves a and b null and fails
        // the checks below instead of reading past the list.
        Loaded loaded{std::unique_ptr<CIRDevice>(devices.value(0))};
        if (loaded.device && loaded.device->GetItemCount() == 2) {
            loaded.a = dynamic_cast<CStateGroup*>(loaded.device->GetItemAt(0));
            loaded.b = dynamic_cast<CStateGroup*>(loaded.device->GetItemAt(1));
        }
        EXPECT_NE(loaded.a, nullptr);
        EXPECT_NE(loaded.b, nullptr);
        return loaded;
    }

    ButtonFileEnvironment env;
    PanelHost host;
};

} // namespace

TEST_F(StateGroupArchive, ClusterLinksLoadInEveryVariant)
{
    // The versions lie on both sides of each change of layout: 215 and 216, 330 and 331, 335 and
    // 336.
    const struct {
        int version;
        int activators;
        WORD activatorCode;
    } cases[] = {{215, 0, 0}, {216, 1, 0}, {330, 1, 0}, {331, 1, 2}, {335, 1, 2}, {336, 0, 0}, {339, 0, 0}};
    for (const auto& c : cases) {
        Loaded loaded = Load(*ClusterFile(c.version));
        ASSERT_TRUE(loaded.a && loaded.b) << c.version;
        const int clusters = c.version <= 215 ? 0 : 1;
        ASSERT_EQ(loaded.a->m_aClusters.GetSize(), clusters) << c.version;
        if (clusters) {
            EXPECT_EQ(loaded.a->m_aClusters.GetAt(0), loaded.b) << c.version;
            EXPECT_EQ(loaded.a->m_aClusters.GetCodeAt(0), 0);
            EXPECT_EQ(loaded.b->m_aClusters.GetAt(0), loaded.a) << c.version;
        }
        ASSERT_EQ(loaded.a->m_aActivators.GetSize(), c.activators) << c.version;
        if (c.activators) {
            EXPECT_EQ(loaded.a->m_aActivators.GetAt(0), loaded.b->GetItemAt(0)) << c.version;
            EXPECT_EQ(loaded.a->m_aActivators.GetCodeAt(0), c.activatorCode) << c.version;
        }
        // The pending flag is stored with the group and not in its link block, so it comes back
        // even at 215, where no cluster does.
        EXPECT_TRUE(loaded.a->m_bClusterPending);
        EXPECT_FALSE(loaded.b->m_bClusterPending);
    }
}

TEST_F(StateGroupArchive, CurrentRowsLoadAndStoreBackUnchanged)
{
    ButtonFile f(339);
    f.Count(1);
    const int device = WriteDevice(f, StoredDevice{});
    f.Count(1);
    StoredStateGroup g;
    g.trackNext = kTiming;
    g.trackNextName = "Next seen";
    g.shiftPrev = kTiming;
    g.functionKey = 2;
    g.deviceWait = 5;
    WriteStateGroup(f, "Input", device, device, 3, g);
    WriteGroupLinks(f, 3);
    // No cluster members and no codes for them: at version 339 the group's block has just these
    // two lists.
    f.Count(0).Count(0);
    WriteDeviceLinkTail(f);

    const QList<CIRDevice*> devices = LoadDevices(f.Data(), 339);
    std::unique_ptr<CIRDevice> owner(devices.value(0));
    auto* group = dynamic_cast<CStateGroup*>(owner->GetItemAt(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetButtonCount(), 3);
    auto* first = dynamic_cast<CStateButton*>(group->GetItemAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsCurrentState());
    EXPECT_EQ(group->m_sigTrackNext.GetName(), "Next seen");
    EXPECT_FALSE(group->m_sigShiftPrev.IsEmpty(0));
    // The forward step was given no timing in the stored row, so it must stay empty beside the
    // backward one.
    EXPECT_TRUE(group->m_sigShiftNext.IsEmpty(0));
    EXPECT_EQ(group->GetFunctionKey(), 2);
    EXPECT_EQ(group->m_tsDeviceWait, 5);
    host.devices = {owner.get()};
    // Comparing all bytes also covers the stored values that no check above names.
    EXPECT_TRUE(SameBytes(StoreDevices(host.devices), f.Data()));
}

TEST_F(StateGroupArchive, OlderFilesGetTrackersFromTimingsAndTheirKitTemplateAndFunction)
{
    for (const int version : {228, 316, 327, 331}) {
        ButtonFile f(version);
        f.Count(1);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(1);
        StoredStateGroup g;
        g.trackPrev = kTiming;
        g.trackPrevName = "Back seen";
        // Stored as 1 while the label stands for 2, so the result shows which of them loading
        // used.
        g.functionKey = 1;
        WriteStateGroup(f, "Play", device, device, 2, g);
        if (version < 318)
            f.Count(0);
        WriteGroupLinks(f, 2);
        // Up to 330 the activator and cluster lists are one empty count each. At 331 each list is
        // followed by a list of codes, which makes four counts.
        if (version <= 330)
            f.Count(0).Count(0);
        else
            f.Count(0).Count(0).Count(0).Count(0);
        WriteDeviceLinkTail(f);

        const QList<CIRDevice*> devices = LoadDevices(f.Data(), version);
        std::unique_ptr<CIRDevice> owner(devices.value(0));
        auto* group = dynamic_cast<CStateGroup*>(owner->GetItemAt(0));
        ASSERT_NE(group, nullptr) << version;
        EXPECT_FALSE(group->m_sigTrackPrev.IsEmpty(0)) << version;
        EXPECT_EQ(group->m_sigTrackPrev.GetName(), "Back seen") << version;
        // The group is stored without a template of its own here. Below 328 loading picks one from
        // the group's shape, and at 331 it stays 0.
        EXPECT_EQ(group->GetTemplateId(), version < 328 ? 1132 : 0) << version << ": wider than high";
        EXPECT_TRUE(group->m_bLabelShown);
        // Before 332 the label names the function: "Play" is row 2.
        EXPECT_EQ(group->GetFunctionKey(), version < 332 ? 2 : 1) << version;
    }
}

TEST_F(StateGroupArchive, StateButtonTrackersByVersion)
{
    // The tracker is read from 229 on, so 228 gives an empty signal though the same arguments were
    // written. 316 and 317 must then load alike.
    for (const int version : {228, 229, 316, 317}) {
        ButtonFile f(version);
        WriteStateButton(f, "On", 0, 0, true, kTiming, "Seen");
        std::unique_ptr<CStateButton> button = LoadStored<CStateButton>(f.Data(), version);
        ASSERT_NE(button, nullptr) << version;
        EXPECT_TRUE(button->IsCurrentState());
        EXPECT_EQ(button->m_sigTracker.IsEmpty(0), version <= 228) << version;
        EXPECT_EQ(button->m_sigTracker.GetName(), version <= 228 ? "" : "Seen") << version;
    }
}

TEST_F(StateGroupArchive, TemplatesKeepOnlyTheDescriptionsAndTheDevicesOwnClusterMembers)
{
    CIRDevice device;
    auto* group = new CStateGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, "Input", WS_BORDER, RECT{0, 0, 100, 40}, 0, 0);
    group->AddButton("1", 0, RECT{0, 0, 20, 20}, -1, -1, -1);
    // The step signal has both a timing and a name, because a template drops the first and keeps
    // the second.
    group->m_sigShiftNext.SetData(QByteArray::fromHex(kTiming), 0, 0, 1);
    group->m_sigShiftNext.SetName("Step");
    CIRDevice elsewhere;
    auto* foreign = new CStateGroup;
    elsewhere.AddItem(foreign);
    // The cluster member sits on another device, so storing the template must leave it out without
    // taking it from this list.
    group->m_aClusters.Add(foreign, 0);
    host.devices = {&device, &elsewhere};
    host.savingTemplate = true;

    CArchive ar;
    // The links come after the device in the archive, and reading below has to keep that order.
    // Template saving is switched on only while these two calls write.
    ar.WriteObject(&device);
    device.SerializeTemplateLinks(ar);
    host.savingTemplate = false;

    CArchive in(ar.Bytes());
    std::unique_ptr<CIRDevice> copy(in.ReadObjectOf<CIRDevice>());
    copy->SerializeTemplateLinks(in);
    auto* loaded = dynamic_cast<CStateGroup*>(copy->GetItemAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->m_sigShiftNext.IsEmpty(0));
    EXPECT_EQ(loaded->m_sigShiftNext.GetName(), "Step");
    EXPECT_EQ(loaded->m_aClusters.GetSize(), 0) << "a member on another device is not the template's";
    EXPECT_EQ(group->m_aClusters.GetSize(), 1) << "the group's own list stays";
    // Nothing left over means that reading the links took exactly what writing them produced.
    EXPECT_EQ(in.Remaining(), 0);
}
