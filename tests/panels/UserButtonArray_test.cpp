/*
 * Exercises a list that pairs clickable objects with click codes: editing by index, pruning,
 * binary round trips, text export and replacement. The fixture supplies a fake host, whose held
 * and delaySteps lists decide what pruning keeps, and buttons that outlive the lists a test makes.
 * Binary data comes in two passes: the objects are written first, then the list refers back to
 * them by number, so a reader must load the objects before the list. Several tests spell the
 * second pass out in hex, which pins both the byte layout and the cause of a refusal.
 */
#include "panels/UserButtonArray.h"

#include "PanelBuild.h"
#include "StandIns.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/TextExport.h"
#include "panels/PanelClasses.h"
#include "panels/QuilvaneButton.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
class ButtonList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterStandIns();
        // One malformed-list case archives a plain CObArray as an object, so that class must be
        // known by name before it can be read back.
        CRuntimeClass::Register(RUNTIME_CLASS(CObArray));
    }

    // First pass: the objects; link pass: the list naming them.
    QByteArray Store(const QList<CObject*>& objects, CUserButtonArray& list)
    {
        CArchive ar;
        for (CObject* object : objects)
            ar.WriteObject(object);
        // The list has to use the same archive as the objects, because its references are numbers
        // that this archive handed out while writing them.
        list.Serialize(ar);
        return ar.Bytes();
    }

    FakeButtonHost host;
    ListedButton a, b, c;
    ListedButton delayStep;
};

TEST_F(ButtonList, EntriesKeepObjectAndCodeTogether)
{
    CUserButtonArray list;
    // The upper bound is the size minus one, so an empty list answers -1.
    EXPECT_EQ(list.GetUpperBound(), -1);
    EXPECT_EQ(list.Add(&a, 3), 0);
    EXPECT_EQ(list.Add(&b, 0x13), 1);
    EXPECT_EQ(list.Add(&c, 4), 2);
    // Removal takes the object and its code together: c and its code 4 both move from index 2 to
    // index 1.
    list.RemoveAt(1);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(1), &c);
    EXPECT_EQ(list.GetCodeAt(1), 4);
    list.SetAt(0, &b, 16);
    EXPECT_EQ(list.GetAt(0), &b);
    EXPECT_EQ(list.GetCodeAt(0), 16);

    CUserButtonArray copy;
    // This earlier entry shows that Copy replaces the contents: the size afterwards is 2, not 3.
    copy.Add(&delayStep, 9);
    copy.Copy(list);
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.GetAt(0), &b);
    EXPECT_EQ(copy.GetCodeAt(1), 4);
    // Emptying the source must not reach the copy, which keeps its own two entries.
    list.RemoveAll();
    EXPECT_EQ(list.GetUpperBound(), -1);
    EXPECT_EQ(copy.GetSize(), 2);
}

TEST_F(ButtonList, IndexOutsideTheListThrows)
{
    CUserButtonArray list;
    list.Add(&a, 0);
    // With one entry only index 0 is valid. Index 1, equal to the size, is refused too, so SetAt
    // cannot be used to append.
    EXPECT_THROW(list.GetAt(1), std::invalid_argument);
    EXPECT_THROW(list.GetCodeAt(-1), std::invalid_argument);
    EXPECT_THROW(list.SetAt(1, &b, 0), std::invalid_argument);
    EXPECT_THROW(list.RemoveAt(1), std::invalid_argument);
    EXPECT_EQ(list.GetSize(), 1);
}

TEST_F(ButtonList, PruneDropsWhatTheConfigurationNoLongerHolds)
{
    host.held = {&a, &c};
    host.delaySteps = {&delayStep};
    CUserButtonArray list;
    // b is listed twice and is neither held nor a delay step, so both of its entries must go, as
    // must the null one.
    list.Add(&b, 1);
    list.Add(nullptr, 2);
    list.Add(&a, 3);
    list.Add(&b, 4);
    list.Add(&delayStep, 5);
    list.Add(&c, 6);

    CUserButtonArray withoutDelays;
    withoutDelays.Copy(list);
    // Prune returns the number of entries left. With 0 the delay step is not accepted either, so
    // both b entries, the null and the delay step go: 6 - 4 = 2.
    EXPECT_EQ(withoutDelays.Prune(0), 2);
    EXPECT_EQ(withoutDelays.GetAt(0), &a);
    EXPECT_EQ(withoutDelays.GetAt(1), &c);

    // The first Prune also put its questions to the host, so they are cleared before the second
    // run is counted.
    host.ownershipAsked.clear();
    // With 1 the delay step survives, leaving a, delayStep and c in their old order, still paired
    // with codes 3, 5 and 6.
    EXPECT_EQ(list.Prune(1), 3);
    // Asked once per entry but the null one, counting delay steps.
    EXPECT_EQ(host.ownershipAsked, QList<BOOL>(5, 1));
    EXPECT_EQ(list.GetAt(0), &a);
    EXPECT_EQ(list.GetCodeAt(0), 3);
    EXPECT_EQ(list.GetAt(1), &delayStep);
    EXPECT_EQ(list.GetCodeAt(1), 5);
    EXPECT_EQ(list.GetAt(2), &c);
    EXPECT_EQ(list.GetCodeAt(2), 6);
}

TEST_F(ButtonList, StoringPrunesAndLoadingRestoresTheEntries)
{
    host.held = {&a, &b};
    host.delaySteps = {&delayStep};
    CUserButtonArray list;
    list.Add(&b, 3);
    list.Add(&c, 1); // no device holds it any more: stays in memory until stored
    list.Add(&delayStep, 0x10);
    list.Add(&a, 4);
    EXPECT_EQ(list.GetSize(), 4);

    // The objects are numbered in this order, not in the order of the list: a is 2, b is 3, c is 4
    // and delayStep is 5. Numbers are stored low byte first, so 0300 in the hex below reads as 3.
    const QByteArray bytes = Store({&a, &b, &c, &delayStep}, list);
    // Storing prunes the list in memory as well as the bytes: c is gone from it afterwards.
    EXPECT_EQ(list.GetSize(), 3);
    // Link pass: count 3, back-references to b, delayStep and a (index 1 is their class, a is 2), then the
    // codes.
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("0300"
                                                   "0300"
                                                   "0500"
                                                   "0200"
                                                   "0300"
                                                   "0300"
                                                   "1000"
                                                   "0400")));

    CArchive load(bytes);
    QList<CObject*> loaded;
    // All four objects are read, c included, since it was written on its own even though the list
    // no longer names it.
    for (int i = 0; i < 4; ++i)
        loaded.append(load.ReadObject(RUNTIME_CLASS(ListedButton)));
    CUserButtonArray restored;
    restored.Serialize(load);
    // Nothing may be left unread, or whatever follows the list in a longer archive would be read
    // from the wrong place.
    EXPECT_EQ(load.Remaining(), 0);
    ASSERT_EQ(restored.GetSize(), 3);
    // Loaded objects keep the order a, b, c, delayStep, so entries b, delayStep and a come back as
    // loaded[1], loaded[3] and loaded[0].
    EXPECT_EQ(restored.GetAt(0), loaded[1]);
    EXPECT_EQ(restored.GetCodeAt(0), 3);
    EXPECT_EQ(restored.GetAt(1), loaded[3]);
    EXPECT_EQ(restored.GetCodeAt(1), 0x10);
    EXPECT_EQ(restored.GetAt(2), loaded[0]);
    EXPECT_EQ(restored.GetCodeAt(2), 4);
    // The list only points at the loaded objects, so the test deletes them through the archive
    // that made them.
    qDeleteAll(load.LoadedObjects());
}

TEST_F(ButtonList, ExportPrunesThenWritesObjectsAndTheirCodes)
{
    host.held = {&a, &b};
    CUserButtonArray list;
    list.Add(&b, 3);
    list.Add(&c, 1); // no longer held
    list.Add(&a, 0x104);
    CTextExport ex;
    // Writing a first gives it number 1. The list must then name it by reference, {*0x00000001*},
    // while b, not yet written, appears in full as object 2.
    ex.WriteObject(&a);
    ex.text.clear();
    list.Export(ex);
    EXPECT_EQ(ex.text, QString("[0x00,0x00000002{!0x00000002,%1!}{*0x00000001*}][0x02,0x00000002,0x0003,0x0104]")
                           .arg(b.GetRuntimeClass()->m_lpszClassName));
    EXPECT_EQ(list.GetSize(), 2);

    CTextExport reading;
    // Export only writes: with storing off it adds no text.
    reading.storing = false;
    list.Export(reading);
    EXPECT_TRUE(reading.text.isEmpty());
}

TEST_F(ButtonList, EmptyListStoresTwoZeroCountsAndLoadsEmpty)
{
    CUserButtonArray list;
    const QByteArray bytes = Store({}, list);
    // The object count and the code count are both written even when zero, two bytes apiece,
    // giving four zero bytes.
    EXPECT_EQ(bytes, QByteArray::fromHex("00000000"));
    CArchive load(bytes);
    CUserButtonArray restored;
    // An entry present before loading must not survive it: loading replaces the contents rather
    // than adding to them.
    restored.Add(&a, 1);
    restored.Serialize(load);
    EXPECT_EQ(restored.GetSize(), 0);
}

TEST_F(ButtonList, MalformedListIsRefusedAndLeavesTheListAlone)
{
    host.held = {&a};
    CObArray notClickable;
    struct Case {
        const char* name;
        QByteArray linkPass;
        CArchiveException::Cause cause;
    };
    // Each link pass holds an object count, references, a code count and codes. Numbers run class
    // 1, a 2, CObArray class 3, notClickable 4, so 0200 names a and 0400 names the object that
    // cannot be clicked.
    const QList<Case> cases = {
        {"more codes than objects",
         QByteArray::fromHex("0100"
                             "0200"
                             "0200"
                             "0100"
                             "0200"),
         CArchiveException::badCount},
        {"fewer codes than objects",
         QByteArray::fromHex("0100"
                             "0200"
                             "0000"),
         CArchiveException::badCount},
        {"an object that cannot be clicked",
         QByteArray::fromHex("0100"
                             "0400"
                             "0100"
                             "0000"),
         CArchiveException::badClass},
    };
    for (const Case& c : cases) {
        CArchive first;
        first.WriteObject(&a);
        first.WriteObject(&notClickable);
        CArchive load(first.Bytes() + c.linkPass);
        // Reading as CObject accepts both kinds, so the wrong class is met only when the list
        // resolves its reference.
        load.ReadObject(RUNTIME_CLASS(CObject));
        load.ReadObject(RUNTIME_CLASS(CObject));
        CUserButtonArray list;
        list.Add(&b, 7);
        try {
            list.Serialize(load);
            // Reached only if Serialize accepted the bytes, which fails the case.
            ADD_FAILURE() << c.name;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.name;
        }
        // The entry added before loading is still there, so the list may take over new contents
        // only once the whole input has been accepted.
        ASSERT_EQ(list.GetSize(), 1) << c.name;
        EXPECT_EQ(list.GetAt(0), &b);
        qDeleteAll(load.LoadedObjects());
    }
}

TEST_F(ButtonList, EntriesNamingNoObjectAreDroppedAtLoad)
{
    CArchive first;
    first.WriteObject(&a); // its class is 1, a is 2
    // Three entries, the first and last empty, then their codes.
    const QByteArray listed = QByteArray::fromHex("0300"
                                                  "0000"
                                                  "0200"
                                                  "0000"
                                                  "0300"
                                                  "0100"
                                                  "0200"
                                                  "0300");
    // The older plain form: the objects only, clicked with code 0.
    const QByteArray plain = QByteArray::fromHex("0300"
                                                 "0000"
                                                 "0200"
                                                 "0000");
    struct Case {
        const char* name;
        QByteArray linkPass;
        // A plain function pointer suffices because the lambdas capture nothing; it lets both
        // stored forms share the checks below.
        void (*read)(CUserButtonArray&, CArchive&);
        WORD code;
    };
    const Case cases[] = {
        {"list", listed, [](CUserButtonArray& list, CArchive& ar) { list.Serialize(ar); }, 2},
        {"plain", plain, [](CUserButtonArray& list, CArchive& ar) { list.AppendPlain(ar); }, CLICKCODE_SHIFT_NEXT},
    };
    for (const Case& c : cases) {
        CArchive load(first.Bytes() + c.linkPass);
        CObject* loaded = load.ReadObject(RUNTIME_CLASS(CObject));
        CUserButtonArray list;
        c.read(list, load);
        // The codes of dropped entries must still be consumed, even though no entry keeps them.
        EXPECT_EQ(load.Remaining(), 0) << c.name;
        ASSERT_EQ(list.GetSize(), 1) << c.name;
        EXPECT_EQ(list.GetAt(0), loaded) << c.name;
        // In the listed form the survivor keeps code 2, the one at its own position; dropping the
        // first object without its code would give it 1.
        EXPECT_EQ(list.GetCodeAt(0), c.code) << c.name;
        qDeleteAll(load.LoadedObjects());
    }
}

TEST_F(ButtonList, RegisteredForLoadingByName)
{
    for (const char* name : {"CUserButtonArray", "CColor_Def", "CTimeTrigger", "CIRDevice", "CButtonGroup"}) {
        const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_EQ(runtimeClass->m_wSchema, 339);
        std::unique_ptr<CObject> object(runtimeClass->CreateObject());
        // The object made from the name must report exactly that class. A class that inherited its
        // runtime information from a base would fail here.
        EXPECT_EQ(object->GetRuntimeClass(), runtimeClass);
    }
}

TEST_F(ButtonList, DeviceEntriesAreItsItemsTheirChildrenAndDelaySteps)
{
    CIRDevice device;
    CIRDevice other;
    CUserButton* item = AddButton(device, "Item");
    CButtonGroup* group = AddGroup(device, "Group");
    CUserButton* child = AddButton(*group, "Child");
    CUserButton* elsewhere = AddButton(other, "Elsewhere");
    CClickDelayUserButton step;
    // This is a different class from the click delay step above and is not kept, although both are
    // delays.
    CDeviceDelayButton waitMarker;
    CUserButtonArray list;
    for (CObject* object : std::initializer_list<CObject*>{item, elsewhere, &step, group, &waitMarker, child, nullptr})
        list.Add(object, 2);
    // Filtering changes the list in place, so the unfiltered entries are copied first for the
    // check without a device.
    CUserButtonArray none;
    none.Copy(list);

    // Of seven entries, elsewhere belongs to another device, and waitMarker and the null go too,
    // which leaves four in their old order.
    EXPECT_EQ(list.KeepDeviceEntries(&device), 4);
    EXPECT_EQ(list.GetAt(0), item);
    EXPECT_EQ(list.GetAt(1), &step);
    EXPECT_EQ(list.GetAt(2), group);
    EXPECT_EQ(list.GetAt(3), child);
    EXPECT_EQ(list.GetCodeAt(3), 2);
    EXPECT_EQ(none.KeepDeviceEntries(nullptr), 1) << "without a device only the delay step stays";
}

TEST_F(ButtonList, ReplaceAndReportGoFromTheLastEntryToTheFirst)
{
    CUserButtonArray list;
    list.Add(&a, 1);
    list.Add(&b, 2);
    list.Add(&a, 3);
    QList<UINT> reports;
    // The callback runs once per entry naming a, with the replacement and the id passed through,
    // and the result is the number of such entries: indexes 0 and 2 give 2.
    EXPECT_EQ(list.ReportObject(&a, &c, 77,
                                [&](CObject* by, UINT id) {
                                    EXPECT_EQ(by, &c);
                                    reports.append(id);
                                }),
              2);
    EXPECT_EQ(reports, (QList<UINT>{77, 77}));
    EXPECT_EQ(list.ReplaceObject(&a, &c), 2);
    EXPECT_EQ(list.GetAt(2), &c);
    EXPECT_EQ(list.GetCodeAt(2), 3) << "an object of the same kind keeps the entry's click code";
    EXPECT_EQ(list.GetCodeAt(0), 1);
    // A null replacement removes the entries instead of leaving empty ones: both c entries go and
    // only b stays.
    EXPECT_EQ(list.ReplaceObject(&c, nullptr), 2);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list.GetAt(0), &b);
}

// A code means something only to its kind of object ("[Shift Prev]" of a state group is 16, which a
// plain button does not know).
TEST_F(ButtonList, AReplacementOfAnotherKindIsClickedPlainly)
{
    CUserButton button;
    CUserButtonArray list;
    list.Add(&a, 16);
    list.Add(&b, 16);
    // Code 16 falls back to 0 because the new object is of another class than a. The entry of b
    // has the same code and keeps it, so only replaced entries are reset.
    EXPECT_EQ(list.ReplaceObject(&a, &button), 1);
    EXPECT_EQ(list.GetAt(0), &button);
    EXPECT_EQ(list.GetCodeAt(0), 0);
    EXPECT_EQ(list.GetCodeAt(1), 16);
}
} // namespace
