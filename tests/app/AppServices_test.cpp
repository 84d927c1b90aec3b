/*
 * Checks the application object's small services: the nested wait message, the event log, help
 * pages, dialog font scaling, resource strings and system information. The fakes are handed in
 * through a factory or a pointer and write what they receive into records that the test owns, so a
 * result can be read after the object that produced it is gone. The font tests replace screen
 * measures with a window whose size is a plain multiple of the point size, which makes each
 * expected size simple arithmetic. Option flags and the program folder are globals, so the tests
 * that set them put them back.
 */
#include "app/AppGlobals.h"
#include "app/DialogMetrics.h"
#include "app/Quilvane2App.h"
#include "app/SystemInfo.h"
#include "app/WaitBoxView.h"
#include "panels/ButtonKitTemplates.h"
#include "platform/EventLog.h"
#include "platform/ResString.h"
#include "platform/Settings.h"

#include "ScopedXdgDesktop.h"
#include "fakes/UrlRecorder.h"
#include "support/QtPrinters.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{

// What the fake wait box was shown, and whether it exists.
struct WaitBoxRecord {
    int created = 0;
    bool open = false;
    QString text;
    int raised = 0;
};

class CFakeWaitBox : public IWaitBoxView
{
public:
    explicit CFakeWaitBox(WaitBoxRecord* record) : m_record(record)
    {
        // Counted in the constructor and never reset, so a box reused for a deeper level can be
        // told from a second box.
        ++m_record->created;
        m_record->open = true;
    }
    ~CFakeWaitBox() override { m_record->open = false; }
    void SetText(const QString& text) override { m_record->text = text; }
    void BringToFront() override { ++m_record->raised; }

private:
    WaitBoxRecord* m_record;
};

struct EventRecord {
    WORD category;
    DWORD eventId;
    QString text;
};

class CFakeEventLog : public CEventLog
{
public:
    explicit CFakeEventLog(QList<EventRecord>* records) : m_records(records) {}
    void Report(WORD category, DWORD eventId, const QString& text) const override
    {
        // The fake keeps the registration rule itself, so an event sent with no source registered
        // leaves no record.
        if (IsRegistered())
            m_records->append({category, eventId, text});
    }

private:
    // Owned by the test and declared before the application, so it outlives the log that writes to
    // it.
    QList<EventRecord>* m_records;
};

// A main window that grows by 60 x 40 pixels per point of its font.
class CPinnedMetrics : public IDialogMetrics
{
public:
    // The main window 60 x 40 pixels a point, the kit kitPerPoint.
    explicit CPinnedMetrics(QSize workArea, QSize kitPerPoint = {}) : m_workArea(workArea), m_kit(kitPerPoint) {}
    QSize TemplateSize(UINT templateId, int pointSize) override
    {
        // The kit's size is answered without being recorded, so the measured list holds the main
        // window's tries alone and can be counted.
        if (templateId == IDD_BUTTON_KIT)
            return m_kit * pointSize;
        measured.append({int(templateId), pointSize});
        return {pointSize * 60, pointSize * 40};
    }
    QSize WorkArea() override { return m_workArea; }

    // Template id and point size of each measurement, in the order asked, which shows where the
    // search starts and stops.
    QList<std::pair<int, int>> measured;

private:
    QSize m_workArea;
    QSize m_kit;
};

} // namespace

TEST(WaitBox, NestsAndClosesOnlyAtDepthZero)
{
    // Declared before the application, because a box still open when the application goes would
    // write to this record from its destructor.
    WaitBoxRecord box;
    CQuilvane2App app;
    app.SetWaitBoxFactory([&box] { return std::make_unique<CFakeWaitBox>(&box); });

    EXPECT_EQ(app.ShowWaitMessage("Initializing Hardware..."), 1);
    EXPECT_TRUE(box.open);
    EXPECT_EQ(box.text, "Initializing Hardware...");
    EXPECT_EQ(app.ShowWaitMessage("Dongle 0 - Tira"), 2);
    EXPECT_EQ(box.text, "Dongle 0 - Tira");
    EXPECT_EQ(box.created, 1) << "one box for every level";
    // An empty text leaves one level instead of showing a message: depth goes from 2 to 1 and the
    // box stays.
    EXPECT_EQ(app.ShowWaitMessage(""), 1);
    EXPECT_TRUE(box.open);
    EXPECT_EQ(box.text, "") << "returning to level 1 empties the line";
    // Once for each of the three calls that left the box open: depths 1, 2 and back to 1.
    EXPECT_EQ(box.raised, 3);
    EXPECT_EQ(app.ShowWaitMessage(""), 0);
    EXPECT_FALSE(box.open);
    // One close too many must leave the depth at 0; at -1 the next message would bring it only to
    // 0.
    EXPECT_EQ(app.ShowWaitMessage(""), 0);
    EXPECT_FALSE(box.open);
    EXPECT_EQ(app.m_nWaitDepth, 0);

    EXPECT_EQ(app.ShowWaitMessage("Loading Device Configuration..."), 1);
    EXPECT_EQ(box.created, 2);
    app.ShowWaitMessage("Updating Configuration Format...");
    // Drops both levels at once, where empty messages would need two calls.
    EXPECT_EQ(app.ResetWaitMessage(), 0);
    EXPECT_FALSE(box.open);
    EXPECT_EQ(app.m_nWaitDepth, 0);
    EXPECT_EQ(app.m_pWaitDialog, nullptr);
}

TEST(EventLog, WrittenOnlyWithTheOptionSetAndTheSourceRegistered)
{
    QList<EventRecord> written;
    CQuilvane2App app;
    app.SetEventLogFactory([&written] { return std::make_unique<CFakeEventLog>(&written); });
    // The options are shared by the whole test program, so the value found here is put back at the
    // end.
    const DWORD savedOptions = g_dwOptions;

    g_dwOptions = OPT_EVENT_LOG;
    app.ReportAppEvent(1, 0x100, "");
    EXPECT_TRUE(written.isEmpty()) << "no source yet";
    EXPECT_EQ(app.GetEventSourceHandle(), nullptr);

    ASSERT_NE(app.RegisterAppEventSource(), nullptr);
    EXPECT_NE(app.GetEventSourceHandle(), nullptr);
    g_dwOptions = OPT_EVENT_LOG | OPT_TRAY_ICON;
    app.ReportAppEvent(1, 0x100, "");
    app.ReportAppEvent(3, 0x102, "[Evening] / [Living Room]");
    // The source is still registered here, so only the cleared option can hold back event 0x101.
    g_dwOptions = OPT_TRAY_ICON;
    app.ReportAppEvent(2, 0x101, "");
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].category, 1);
    EXPECT_EQ(written[0].eventId, 0x100u);
    EXPECT_EQ(written[1].category, 3);
    EXPECT_EQ(written[1].eventId, 0x102u);
    EXPECT_EQ(written[1].text, "[Evening] / [Living Room]");

    app.DeregisterAppEventSource();
    EXPECT_EQ(app.GetEventSourceHandle(), nullptr);
    // The opposite case: the option is set again but the source is gone, so the count stays at 2.
    g_dwOptions = OPT_EVENT_LOG;
    app.ReportAppEvent(2, 0x101, "");
    EXPECT_EQ(written.size(), 2);
    g_dwOptions = savedOptions;
}

TEST(Help, ContextsOpenTheirAnchorOnTheShippedPage)
{
    const CScopedXdgDesktop noBrowser; // the desktop opens the page
    CUrlRecorder browser(QStringLiteral("file"));
    g_strProgramFolder = QStringLiteral("/opt/quilvane2");
    CQuilvane2App app;
    app.WinHelp(131187, HELP_CONTEXT);
    // 0x20000 is 131072, so this context is 131186, one below the first.
    app.WinHelp(0x20000 + 114, HELP_CONTEXT);
    app.WinHelp(0, HELP_FINDER);
    app.WinHelp(131187, 2); // any other command does nothing
    ASSERT_EQ(browser.urls.size(), 3);
    EXPECT_EQ(browser.urls[0].toString(), "file:///opt/quilvane2/help/Quilvane2.html#context-131187");
    EXPECT_EQ(browser.urls[1].fragment(), "context-131186");
    EXPECT_EQ(browser.urls[2].toString(), "file:///opt/quilvane2/help/Quilvane2.html");
    g_strProgramFolder.clear();
}

TEST(FontScale, FixedScalesAndTheFitScale)
{
    CQuilvane2App app;
    // Even 14 points needs only 840 x 560 pixels here, so no fixed size is shrunk.
    CPinnedMetrics roomy(QSize(10000, 10000));
    app.SetDialogMetrics(&roomy);
    // Scales 5 and 99 stand for values outside the known choices, which fall back to 8 points.
    for (const auto& [scale, size] : {std::pair{0u, 8}, {1u, 10}, {2u, 12}, {3u, 14}, {5u, 8}, {99u, 8}}) {
        app.m_nFontScale = scale;
        app.m_nFittedFontSize = 0;
        EXPECT_EQ(app.ScaleDialogFont(114), size) << "scale " << scale << ", before the main window";
        EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), size) << "scale " << scale;
        EXPECT_EQ(app.ScaleDialogFont(114), size) << "scale " << scale;
    }

    app.m_nFontScale = 4;
    app.m_nFittedFontSize = 0;
    CPinnedMetrics metrics(QSize(1200, 2000)); // the width allows 20 points, the height 50
    app.SetDialogMetrics(&metrics);
    EXPECT_EQ(app.ScaleDialogFont(114), 8) << "a dialog made before the main window";
    EXPECT_TRUE(metrics.measured.isEmpty());
    EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), 20);
    // The search starts at 9, since 8 is the answer when nothing larger fits and needs no
    // measuring.
    EXPECT_EQ(metrics.measured.front(), std::make_pair(int(IDD_QUILVANE2_DIALOG), 9));
    // 21 points would be 1260 pixels wide against 1200.
    EXPECT_EQ(metrics.measured.back().second, 21) << "stops at the first size that does not fit";
    EXPECT_EQ(app.ScaleDialogFont(114), 20) << "every later dialog gets the main window's size";
    EXPECT_EQ(app.m_nFittedFontSize, 20);
}

// A fixed size too large for the screen, with the kit beside the window, shrinks to the largest that fits; a
// smaller one stays.
TEST(FontScale, FixedSizesShrinkToTheScreen)
{
    CQuilvane2App app;
    CPinnedMetrics small(QSize(800, 500), QSize(20, 30)); // 80 pixels a point across: 10 points
    app.SetDialogMetrics(&small);
    // Scales 3 and 2 ask for 14 and 12 points and come down to 10, which takes exactly 800 x 400
    // pixels. The fitted size isn't cleared between passes, so the last pass also shows that the
    // main window's call replaces the earlier 10 with 8.
    for (const auto& [scale, size] : {std::pair{3u, 10}, {2u, 10}, {1u, 10}, {0u, 8}}) {
        app.m_nFontScale = scale;
        EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), size) << "scale " << scale;
        EXPECT_EQ(app.ScaleDialogFont(114), size) << "scale " << scale << ", a later dialog";
    }
}

// Given no measures, the program measures its own main window on the screen.
TEST(FontScale, TheProgramMeasuresItsOwnMainWindow)
{
    CQuilvane2App app;
    app.m_nFontScale = 4;
    CScreenDialogMetrics screen;
    app.SetDialogMetrics(&screen);
    const int onTheScreen = app.ScaleDialogFont(IDD_QUILVANE2_DIALOG);
    CPinnedMetrics pinned(QSize(10000, 10000));
    app.SetDialogMetrics(&pinned);
    // Null brings back the program's own measures. The pinned ones are set just before, so their
    // empty list proves that they were really dropped.
    app.SetDialogMetrics(nullptr);
    EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), onTheScreen);
    EXPECT_TRUE(pinned.measured.isEmpty());
}

// The kit at the same size goes beside the window, not over its panel.
TEST(FontScale, FitLeavesRoomForTheKitBesideTheWindow)
{
    CQuilvane2App app;
    app.m_nFontScale = 4;
    CPinnedMetrics metrics(QSize(1200, 2000), QSize(20, 30)); // 60 + 20 pixels a point across: 15 points
    app.SetDialogMetrics(&metrics);
    EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), 15);
    // The window's own height sets the limit: 20 points is 800 pixels, 21 is 840. Counting the
    // kit's height, 1200 pixels at 20 points, would give a smaller size.
    CPinnedMetrics tall(QSize(2000, 800), QSize(20, 60)); // the kit's height is no matter: beside, not below
    app.SetDialogMetrics(&tall);
    EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), 20);
}

// The fit shrinks below the fixed sizes where the screen is small, down to the smallest size.
TEST(FontScale, FitStaysWithinEightToThirtyThree)
{
    CQuilvane2App app;
    app.m_nFontScale = 4;
    CPinnedMetrics small(QSize(800, 500));
    app.SetDialogMetrics(&small);
    EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), 12) << "13 is too high";
    CPinnedMetrics tiny(QSize(400, 300));
    app.SetDialogMetrics(&tiny);
    // Even 8 points needs 480 x 320 pixels, more than this screen has, yet 8 is returned as the
    // floor.
    EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), 8) << "none fits";
    CPinnedMetrics huge(QSize(10000, 10000));
    app.SetDialogMetrics(&huge);
    EXPECT_EQ(app.ScaleDialogFont(IDD_QUILVANE2_DIALOG), 33) << "every size fits";
    // One measurement for each size from 9 to 33.
    EXPECT_EQ(huge.measured.size(), 25);
}

TEST(ResourceStrings, TextsOfTheProgram)
{
    EXPECT_EQ(LoadResString(2231), "Error: Dongle");
    EXPECT_EQ(LoadResString(2142), "Initializing Hardware...");
    EXPECT_EQ(LoadResString(2143), "\nProgram will continue without use of this hardware.");
    EXPECT_EQ(LoadResString(2377), "\"Web server failed to start on port %u:\n%s\"");
    EXPECT_EQ(LoadResString(2172), " / Learn Mode");
    EXPECT_EQ(LoadResString(2204), "NOT DEFINED");
    // An id without a text gives a visible placeholder with its number, not an empty string.
    EXPECT_EQ(LoadResString(2000), "String(2000)?");
    // Each call returns its own copy, so two calls in one expression keep both texts.
    const QString both = LoadResString(2226) + LoadResString(2231);
    EXPECT_EQ(both, "DongleError: Dongle");
}

TEST(SystemInfo, ErrorTextsAndVersion)
{
    EXPECT_EQ(GetSystemErrorText(ENOENT), "No such file or directory");
    // Numbers that name no system error give an empty text; the second, with all bits set, would
    // be -1 as a signed int.
    EXPECT_EQ(GetSystemErrorText(99999), "");
    EXPECT_EQ(GetSystemErrorText(0xFFFFFFFFu), "");
    OS_VERSION_INFO version;
    EXPECT_TRUE(GetOSVersion(&version));
    EXPECT_GT(version.dwMajorVersion, 0u);
}
