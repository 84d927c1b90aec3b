#include "panels/QuilvaneButton.h"

#include "fakes/FakeButtonHost.h"
#include "fakes/TextExport.h"
#include "platform/Archive.h"
#include "support/QtPrinters.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace
{
// Overrides nothing: every slot answers with the interface's default.
class Plain : public CObject, public CQuilvaneButton
{
};

// A named object inside a device or a group, naming itself by the common rule.
class Node : public CObject, public CQuilvaneButton
{
public:
    Node(QString label, CObject* parent) : m_label(std::move(label)), m_parent(parent) {}
    // Only the label and the mode are handed over, so the names of enclosing groups in the result
    // are found through GetParentView.
    QString GetName(int mode) override { return NameFromLabel(m_label, mode); }
    CObject* GetParentView() override { return m_parent; }
    // Returns the parent it replaces, which the move test checks.
    CObject* SetParentView(CObject* parent) override { return std::exchange(m_parent, parent); }

    QString m_label;
    CObject* m_parent;
};

// Like a group: children, a count, a plain click that only offers itself.
class GroupLike : public Node
{
public:
    using Node::Node;
    // The test for null matters because m_child starts as null: without it, Contains(nullptr)
    // would answer 1 and slot 28 would give "01" instead of "00".
    BOOL Contains(CObject* object) override { return object && object == m_child; }
    int GetButtonCount() override { return 1; }
    // ClickPreamble returns a value when the click is already settled and an empty optional when
    // the class should act. A group has no action of its own, so empty simply becomes 1.
    int Click(DWORD flags, WORD code, LPARAM) override { return ClickPreamble(flags, code, ID_PICK_GROUP).value_or(1); }
    CObject* m_child = nullptr;
};

// Like a delay step: a delay, a style, its own device-name text, a click that counts its runs.
class StepLike : public CObject, public CQuilvaneButton
{
public:
    // 90 seconds, the same span that GetDeviceName spells as 1 minute 30.
    CTimeSpan GetDelay() override { return 90; }
    DWORD GetButtonStyle() override { return 64; }
    QString GetDeviceName() override { return QStringLiteral("[0:00:01:30]"); }
    int Click(DWORD flags, WORD code, LPARAM) override
    {
        // A returned value ends the click here, so m_runs counts only the clicks that got past the
        // shared steps.
        if (auto ended = ClickPreamble(flags, code, ID_PICK_BUTTON))
            return *ended;
        ++m_runs;
        return 1;
    }
    int m_runs = 0;
};

// A stream the default export slots receive and must leave empty.
CTextExport& AnyExport()
{
    // One stream serves every export row, so whatever is written to it stays until it is cleared.
    static CTextExport stream;
    return stream;
}

QString Num(qint64 v)
{
    // Takes qint64 so that flags, counts, sizes and colors can all be rendered by the same helper.
    return QString::number(v);
}

QString Ptr(const void* p)
{
    // Addresses differ from run to run, so only null or not null goes into the expected text.
    return p ? QStringLiteral("object") : QStringLiteral("null");
}

QString Rect(const RECT& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// A slot with nothing to answer: nothing may reach the main window either.
template <typename Call> auto Quiet(Call call)
{
    // Adds up all that the host has recorded, so "0" means silence. Only the statuses are cleared
    // between rows; a stray offer or command would therefore show up in the later quiet rows too.
    return [call](CQuilvaneButton& b, FakeButtonHost& h) {
        call(b);
        return Num(h.offers.size() + h.commands.size() + h.statuses.size());
    };
}

// An export slot: nothing may reach the main window or the stream.
template <typename Call> auto QuietExport(Call call)
{
    return [call](CQuilvaneButton& b, FakeButtonHost& h) {
        // The stream is shared, so text left by an earlier row would otherwise be counted against
        // this one.
        AnyExport().text.clear();
        return Quiet(call)(b, h) + "/" + Num(AnyExport().text.size());
    };
}

// A link pass: how many bytes it stored.
template <typename Call> auto BytesStored(Call call)
{
    return [call](CQuilvaneButton& b, FakeButtonHost&) {
        // A fresh archive made without bytes is a storing one, so its size afterwards is exactly
        // what the call wrote.
        CArchive ar;
        call(b, ar);
        return Num(ar.Bytes().size());
    };
}

// One row per slot: what the call answers, rendered, with every side effect visible to the caller.
struct SlotRow {
    // The number is also the key under which a ClassColumn lists its exceptions, so the two must
    // agree.
    int slot;
    std::function<QString(CQuilvaneButton&, FakeButtonHost&)> call;
    QString defaultResult;
};

const QList<SlotRow>& SlotTable()
{
    // Being static, it can be used by the lambdas without a capture, and it lives as long as the
    // static table that refers to it.
    static CObject other;
    static const QList<SlotRow> rows = {
        {0, [](auto& b, auto&) { return Num(b.GetSignalCode(QStringLiteral("[No Hold]"))); }, "0"},
        {1,
         [](auto& b, auto&) {
             // Starts with text so that the expected empty quotes prove the call clears its output
             // even though it finds nothing.
             QString out = QStringLiteral("stale");
             const int n = b.GetSignalName(CLICKCODE_NO_HOLD, out);
             return Num(n) + "'" + out + "'";
         },
         "0''"},
        {2, Quiet([](auto& b) { b.Press(); }), "0"},
        {3, Quiet([](auto& b) { b.Release(); }), "0"},
        {4, [](auto& b, auto&) { return Num(b.Click(0, 0, 0)); }, "0"},
        {5,
         [](auto& b, auto&) {
             const COLORREF red = 0xFF;
             return Num(b.SetColor(CLRSEL_FILL, &red)) + Num(b.SetColor(CLRSEL_TEXT, nullptr));
         },
         "00"},
        {6,
         [](auto& b, auto&) {
             // 0x123456 is 1193046 in decimal, the number in the expected text.
             COLORREF out = 0x123456;
             return Num(b.GetColor(CLRSEL_FILL, &out)) + "/" + Num(out);
         },
         "0/1193046"},
        {7,
         [](auto& b, auto& h) {
             b.ShowGeometryStatus(0);
             // value(0) yields an empty record instead of failing when no status was shown. The
             // expected text holds the size of the default all-zero rectangle, the 3000 ms timeout
             // and no beep.
             return h.statuses.value(0).text + "/" + Num(h.statuses.value(0).timeoutMs) + "/" +
                    Num(h.statuses.value(0).beep);
         },
         "Size: 0 x 0/3000/0"},
        {8, [](auto& b, auto&) { return Num(b.GetFunctionKey()); }, "-1"},
        {9, [](auto& b, auto&) { return Num(b.SetFunctionKey(5)); }, "-1"},
        {10, [](auto& b, auto&) { return Num(b.SetHighlight(1)) + Num(b.SetHighlight(0)); }, "00"},
        {11, [](auto& b, auto&) { return Ptr(b.SetDevice(reinterpret_cast<CIRDevice*>(&other))); }, "null"},
        {12, [](auto& b, auto&) { return Num(b.GetIconSizeSetting()); }, "-1"},
        {13, [](auto& b, auto&) { return Num(b.GetTextSize(0)) + Num(b.GetTextSize(1)); }, "-1-1"},
        {14, [](auto& b, auto&) { return Num(b.GetFontHeight()); }, "17"},
        {15, [](auto& b, auto&) { return Num(b.GetIconIndex()); }, "-1"},
        {16, Quiet([](auto& b) { b.RefreshView(1); }), "0"},
        {17, Quiet([](auto& b) { b.CreateView(); }), "0"},
        {18,
         [](auto& b, auto&) {
             return Num(b.SetLayoutRect({1, 2, 3, 4})) + "/" + Rect(b.GetLayoutRect(0));
         },
         "0/0,0,0,0"},
        {19, [](auto& b, auto&) { return Ptr(b.SetParentView(&other)); }, "null"},
        {20, Quiet([](auto& b) { b.UpdateKeyTriggerRegistration(); }), "0"},
        {21, [](auto& b, auto&) { return Num(b.GetIcon(0).isNull()) + Num(b.GetIcon(7).isNull()); }, "11"},
        {22, [](auto& b, auto&) { return Ptr(b.GetParentView()); }, "null"},
        {23, [](auto& b, auto&) { return Ptr(b.GetDevice()); }, "null"},
        {24, [](auto& b, auto&) { return Rect(b.GetLayoutRect(0)) + "/" + Rect(b.GetLayoutRect(1)); },
         "0,0,0,0/0,0,0,0"},
        {25, [](auto& b, auto&) { return Num(b.GetDelay()); }, "0"},
        {26, [](auto& b, auto&) { return Num(b.GetButtonStyle()); }, "0"},
        {27, [](auto& b, auto&) { return Ptr(b.GetActivators()); }, "null"},
        {28, [](auto& b, auto&) { return Num(b.Contains(&other)) + Num(b.Contains(nullptr)); }, "00"},
        {29, Quiet([](auto& b) { b.UpdateListenRegistration(); }), "0"},
        {30, Quiet([](auto& b) { b.UpdateTimerRegistration(); }), "0"},
        {31, [](auto& b, auto&) { return Num(b.ReplaceReference(&other, nullptr)); }, "0"},
        {32,
         [](auto& b, auto&) {
             // Counts calls of the callback apart from the returned number, so the expected "00"
             // means neither a result nor a report.
             int reports = 0;
             const int n = b.ReportReferences(&other, [&](CObject*, UINT) { ++reports; });
             return Num(n) + Num(reports);
         },
         "00"},
        {33, Quiet([](auto& b) { b.ApplyTracker(1); }), "0"},
        {34, [](auto& b, auto&) { return Num(b.MatchTracker(nullptr)); }, "0"},
        {35, Quiet([](auto& b) { b.Unlink(); }), "0"},
        {36, [](auto& b, auto&) { return Num(b.HasTracker(1)) + Num(b.HasTracker(2)); }, "00"},
        {37,
         [](auto& b, auto&) {
             QString out = QStringLiteral("kept");
             return Num(b.GetSignalDescription(out, 0)) + out;
         },
         "0kept"},
        {38, [](auto& b, auto&) { return b.GetName(-1) + "|" + b.GetName(0) + "|" + b.GetName(2); }, "||"},
        {39, [](auto& b, auto&) { return b.GetSignalStatusText(1); }, ""},
        {40, [](auto& b, auto&) { return b.GetDeviceName(); }, ""},
        {41, BytesStored([](auto& b, CArchive& ar) { b.SerializeLinks(ar); }), "0"},
        {42, QuietExport([](auto& b) { b.CollectExportImages(AnyExport()); }), "0/0"},
        {43, QuietExport([](auto& b) { b.ExportLinks(AnyExport()); }), "0/0"},
        {44, [](auto& b, auto&) { return Num(b.GetButtonCount()); }, "0"},
        {45, [](auto& b, auto&) { return Num(b.CountAllButtons()); }, "0"},
        {46, BytesStored([](auto& b, CArchive& ar) { b.SerializeTemplateLinks(ar); }), "0"},
        {47,
         [](auto& b, auto&) {
             // The expected "0/10" is not a ten: it is the result 0, then 1 key still in the list
             // and 0 signals added.
             QList<quint32> keys{7};
             CObArray signalList;
             const int n = b.ExchangeSignalPak(1, keys, signalList);
             return Num(n) + "/" + Num(keys.size()) + Num(signalList.m_items.size());
         },
         "0/10"},
        {48, [](auto& b, auto&) { return Num(b.ApplyDeviceCode()); }, "0"},
        {49, [](auto& b, auto&) { return Num(b.SetCodeSignal(1, 2, 3)); }, "0"},
        {50,
         [](auto& b, auto&) {
             CQuilvaneButton* found = &b;
             return Num(b.FindByName(QString(), &found)) + (found == &b ? "kept" : "changed");
         },
         "0kept"},
    };
    return rows;
}

struct ClassColumn {
    const char* name;
    // A factory, because the test needs a new object for every row.
    std::function<std::unique_ptr<CQuilvaneButton>()> make;
    // A slot missing here is expected to answer the default, even when the class overrides it with
    // the same result, as GroupLike does with Contains.
    std::map<int, QString> overridden; // slot -> what this class answers instead of the default
};

// GoogleTest finds this by argument lookup and prints the name; without it a failure would show
// the raw bytes of the parameter.
void PrintTo(const ClassColumn& column, std::ostream* os)
{
    *os << column.name;
}

class SlotDefaults : public ::testing::TestWithParam<ClassColumn>
{
protected:
    // The buttons are never handed this host; they reach it while it exists, so it has to be there
    // before any slot is called.
    FakeButtonHost host;
};

TEST_P(SlotDefaults, EverySlotNotOverriddenAnswersTheDefault)
{
    // Slot 14 expects 17 because the default font height comes from the host's font.
    host.font.setPixelSize(17);
    for (const SlotRow& row : SlotTable()) {
        // Slot 7 reads the first status, which must be its own and not one from an earlier row.
        host.statuses.clear();
        // A new object per row keeps rows independent: slot 19 gives a GroupLike a parent, yet
        // slot 22 still expects null.
        const std::unique_ptr<CQuilvaneButton> object = GetParam().make();
        const auto it = GetParam().overridden.find(row.slot);
        const QString expected = it != GetParam().overridden.end() ? it->second : row.defaultResult;
        EXPECT_EQ(row.call(*object, host), expected) << "slot " << row.slot;
    }
}

// Slot 38 joins modes -1, 0 and 2: the raw label "Tuner-\tA", then "Tuner-A" without the tab, then
// "TunerA" without the hyphen as well.
INSTANTIATE_TEST_SUITE_P(
    Classes, SlotDefaults,
    ::testing::Values(ClassColumn{"Plain", [] { return std::make_unique<Plain>(); }, {}},
                      ClassColumn{"GroupLike",
                                  [] { return std::make_unique<GroupLike>(QStringLiteral("Tuner-\tA"), nullptr); },
                                  {{4, "1"}, {38, "Tuner-\tA|Tuner-A|TunerA"}, {44, "1"}}},
                      ClassColumn{"StepLike",
                                  [] { return std::make_unique<StepLike>(); },
                                  {{4, "1"}, {25, "90"}, {26, "64"}, {40, "[0:00:01:30]"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuilvaneButton, DestroyedThroughTheInterface)
{
    // Static because a local class cannot use an automatic variable of the function around it.
    static bool destroyed = false;
    struct Tracked : Plain {
        ~Tracked() override { destroyed = true; }
    };
    // The pointer is to the second base of Plain, so the delete reaches ~Tracked only through a
    // virtual destructor in the interface; without one the delete would be undefined behavior.
    CQuilvaneButton* object = new Tracked;
    delete object;
    EXPECT_TRUE(destroyed);
}

TEST(QuilvaneButton, AsClickableFindsTheInterfaceOnlyWhereItIs)
{
    Plain plain;
    CObject notClickable;
    // The interface is the second base, so the expected pointer is converted explicitly instead of
    // being compared as the object's own address.
    EXPECT_EQ(AsClickable(&plain), static_cast<CQuilvaneButton*>(&plain));
    EXPECT_EQ(AsClickable(&notClickable), nullptr);
    EXPECT_EQ(AsClickable(nullptr), nullptr);
}

TEST(QuilvaneButton, GeometryStatusShowsSizeOrPosition)
{
    // The status text is built from the virtual GetLayoutRect, so overriding that alone is enough:
    // 110 - 10 = 100 wide and 70 - 20 = 50 high.
    struct Placed : Plain {
        RECT GetLayoutRect(BOOL) override { return {10, 20, 110, 70}; }
    };
    FakeButtonHost host;
    Placed placed;
    placed.ShowGeometryStatus(0);
    placed.ShowGeometryStatus(1);
    ASSERT_EQ(host.statuses.size(), 2);
    EXPECT_EQ(host.statuses[0].text, "Size: 100 x 50");
    EXPECT_EQ(host.statuses[1].text, "Position: 10 x 20");
    EXPECT_EQ(host.statuses[1].timeoutMs, 3000);
    EXPECT_EQ(host.statuses[1].beep, 0);
}

// The shared first steps of a click: who gets it, and whether the class's own action runs.
struct ClickCase {
    const char* name;
    bool sinkWaiting;
    bool sheetOpen;
    DWORD flags;
    WORD code;
    // 0 exactly when the click went to the dialog or the sheet. It is 1 otherwise, even in the
    // cases where nothing ran.
    int result;
    int offers;   // handed to the waiting dialog
    int commands; // posted to the main window for the property sheet
    int runs;     // the class's own action ran
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClickPreambleCases : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P(ClickPreambleCases, DivertsOffersOrRuns)
{
    const ClickCase& c = GetParam();
    FakeButtonHost host;
    host.sinkWaiting = c.sinkWaiting;
    host.sheetOpen = c.sheetOpen;
    StepLike step;
    EXPECT_EQ(step.Click(c.flags, c.code, 0), c.result);
    EXPECT_EQ(step.m_runs, c.runs);
    // Asserted rather than expected, because the entries are read by index below.
    ASSERT_EQ(host.offers.size(), c.offers);
    ASSERT_EQ(host.commands.size(), c.commands);
    if (c.offers) {
        EXPECT_EQ(host.offers[0].object, &step);
        // The waiting dialog is given the click's code as well as the object, while for the sheet
        // only the command id and the object are checked.
        EXPECT_EQ(host.offers[0].code, c.code);
    }
    if (c.commands) {
        EXPECT_EQ(host.commands[0].id, ID_PICK_BUTTON);
        EXPECT_EQ(host.commands[0].object, &step);
    }
}

// The waiting dialog comes before the open sheet, and CLICK_DIRECT skips both. CLICK_NOEXEC stops
// only the class's own action, so the click can still be offered or picked. Code 0xF1 likewise
// runs nothing, yet an open sheet still picks the object: SheetPicksIgnoredCode expects one
// command and no run.
INSTANTIATE_TEST_SUITE_P(Cases, ClickPreambleCases,
                         ::testing::Values(ClickCase{"Plain", false, false, 0, 0, 1, 0, 0, 1},
                                           ClickCase{"SinkTakesIt", true, false, 0, 19, 0, 1, 0, 0},
                                           ClickCase{"SinkBeforeSheet", true, true, 0, 3, 0, 1, 0, 0},
                                           ClickCase{"SheetPicks", false, true, 0, 0, 0, 0, 1, 0},
                                           ClickCase{"SheetPicksIgnoredCode", false, true, 0, 0xF1, 0, 0, 1, 0},
                                           ClickCase{"SheetPicksOfferOnly", false, true, CLICK_NOEXEC, 0, 0, 0, 1, 0},
                                           ClickCase{"SinkTakesOfferOnly", true, false, CLICK_NOEXEC, 4, 0, 1, 0, 0},
                                           ClickCase{"DirectPassesSink", true, true, CLICK_DIRECT, 0, 1, 0, 0, 1},
                                           ClickCase{"OfferOnlyNoTaker", false, false, CLICK_NOEXEC, 0, 1, 0, 0, 0},
                                           ClickCase{"DirectOfferOnly", true, true, CLICK_DIRECT | CLICK_NOEXEC, 0, 1,
                                                     0, 0, 0},
                                           ClickCase{"IgnoredCode", false, false, 0, 0xF1, 1, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuilvaneButton, GroupPicksWithItsOwnCommand)
{
    FakeButtonHost host;
    host.sheetOpen = true;
    GroupLike group(QStringLiteral("G"), nullptr);
    // The command id is the one GroupLike passes to ClickPreamble, so the sheet can tell a picked
    // group from a picked button.
    EXPECT_EQ(group.Click(0, 0, 0), 0);
    ASSERT_EQ(host.commands.size(), 1);
    EXPECT_EQ(host.commands[0].id, ID_PICK_GROUP);
    EXPECT_EQ(host.commands[0].object, &group);
}

// device <- "Living\tRoom" <- "TV-Set\r\n" <- "Vol-\nUp", and unnamed groups and labels around them.
class Naming : public ::testing::Test
{
protected:
    // A plain CObject without the button interface, so the chain of names ends here and the device
    // adds nothing to them.
    CObject device;
    GroupLike outer{QStringLiteral("Living\tRoom"), &device};
    GroupLike inner{QStringLiteral("TV-Set\r\n"), &outer};
    Node volume{QStringLiteral("Vol-\nUp"), &inner};
    Node unlabelled{QString(), &inner};
    // An unnamed group inside a named one: it must add neither text nor a second hyphen, so play
    // becomes "LivingRoom-Play".
    GroupLike unnamedInOuter{QString(), &outer};
    Node play{QStringLiteral("Play"), &unnamedInOuter};
    GroupLike unnamedTop{QString(), &device};
    Node stop{QStringLiteral("St-op"), &unnamedTop};
    Node topLevel{QStringLiteral("Po\twer"), &device};
    Node detached{QStringLiteral("A-B"), nullptr};
};

// Modes 0, 1 and 3 give the path of labels joined by hyphens, with tabs and line breaks removed:
// "Living\tRoom", "TV-Set\r\n" and "Vol-\nUp" become "LivingRoom-TV-Set-Vol-Up". Mode 2 gives the
// object's own label without its hyphens, "VolUp". An object without a label gets its group's path
// with no hyphen at the end.
TEST_F(Naming, EveryModeOverNestedGroups)
{
    struct Row {
        CQuilvaneButton* object;
        // modeRaw is the answer to mode -1, the label exactly as stored.
        QString modeRaw, mode0, mode1, mode2, mode3;
    };
    const QList<Row> rows = {
        {&volume, "Vol-\nUp", "LivingRoom-TV-Set-Vol-Up", "LivingRoom-TV-Set-Vol-Up", "VolUp",
         "LivingRoom-TV-Set-Vol-Up"},
        {&inner, "TV-Set\r\n", "LivingRoom-TV-Set", "LivingRoom-TV-Set", "TVSet", "LivingRoom-TV-Set"},
        {&outer, "Living\tRoom", "LivingRoom", "LivingRoom", "LivingRoom", "LivingRoom"},
        {&unlabelled, "", "LivingRoom-TV-Set", "LivingRoom-TV-Set", "", "LivingRoom-TV-Set"},
        {&play, "Play", "LivingRoom-Play", "LivingRoom-Play", "Play", "LivingRoom-Play"},
        {&stop, "St-op", "St-op", "St-op", "Stop", "St-op"},
        {&unnamedTop, "", "", "", "", ""},
        {&topLevel, "Po\twer", "Power", "Power", "Power", "Power"},
        {&detached, "A-B", "A-B", "A-B", "AB", "A-B"},
    };
    for (const Row& row : rows) {
        const QString label = row.object->GetName(-1);
        EXPECT_EQ(label, row.modeRaw);
        EXPECT_EQ(row.object->GetName(0), row.mode0) << label.toStdString();
        EXPECT_EQ(row.object->GetName(1), row.mode1) << label.toStdString();
        EXPECT_EQ(row.object->GetName(2), row.mode2) << label.toStdString();
        EXPECT_EQ(row.object->GetName(3), row.mode3) << label.toStdString();
    }
}

TEST_F(Naming, MovingToAnotherGroupRenames)
{
    // The name follows the parent of the moment and is not kept from before. Under the unnamed top
    // group only "Vol-Up" is left, and under outer the "LivingRoom-" prefix returns without
    // "TV-Set".
    EXPECT_EQ(volume.SetParentView(&unnamedTop), &inner);
    EXPECT_EQ(volume.GetName(0), "Vol-Up");
    volume.SetParentView(&outer);
    EXPECT_EQ(volume.GetName(0), "LivingRoom-Vol-Up");
}
} // namespace
