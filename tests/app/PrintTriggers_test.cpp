// Printing the trigger documents to PDF through the printer prompt, read back with poppler's pdftotext and
// pdfinfo; the File > Print commands of the main window; the buttons each device block lists, in order.
#include "MainDlgHarness.h"

#include "app/HotkeyText.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/PrintTriggers.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonKit.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace
{

// The tool's output for the file; a missing tool fails the test with what to install.
QString RunPoppler(const QString& tool, const QStringList& args)
{
    // The search covers the PATH. ADD_FAILURE marks the test as failed but does not leave it, and
    // unlike an ASSERT macro it may stand in a function that returns a value, so the empty string
    // is what tells the caller to stop.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " is missing: install poppler-utils to check printed documents";
        return {};
    }
    QProcess process;
    process.start(program, args);
    // waitForFinished is false when the tool could not start as well as when it ran past 60
    // seconds, so both end here along with a nonzero exit code.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString& pdf)
{
    // With -layout the text keeps its place on the page, so a label and its trigger description
    // come out on one line and columns lie side by side. The last argument sends the text to
    // standard output instead of a file.
    return RunPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// A field of pdfinfo ("Title", "Pages").
QString PdfInfo(const QString& pdf, const QString& field)
{
    const QString info = RunPoppler(QStringLiteral("pdfinfo"), {pdf});
    // The multiline option lets ^ and $ match at the ends of lines inside the output. A field that
    // is not there gives an empty string, which fails the caller's comparison.
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

// Pages as pdftotext separates them (a form feed after each).
QStringList Pages(const QString& text)
{
    // One page gives "text\f", which splits into the text and an empty tail. The tail is dropped
    // below so that the list size equals the page count.
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A received-signal trigger (IR timing) under that name.
void SetReceiveTrigger(CUserButton* button, const QString& name)
{
    button->m_sigTrigger.SetData(QByteArray("\x20\x10\x20\x10\x40\x10", 6), 0, false, true);
    button->m_sigTrigger.SetName(name);
}

// Answers the printer prompt as a user choosing a PDF file, or a file in a folder that does not exist.
std::function<int(QDialog&)> PrintToPdf(const QString& path, QStringList* titles = nullptr)
{
    // The path is copied into the function, but the title list is held by pointer and must outlive
    // the prompt. A dialog of another kind is cancelled, so its title is not recorded and a test
    // counting titles notices.
    return [path, titles](QDialog& dialog) {
        auto* prompt = dynamic_cast<QPrintDialog*>(&dialog);
        if (!prompt)
            return int(IDCANCEL);
        if (titles)
            titles->append(dialog.windowTitle());
        // The choice is made on the prompt's own printer object, so the output goes to the file
        // and no real printer is needed.
        prompt->printer()->setOutputFormat(QPrinter::PdfFormat);
        prompt->printer()->setOutputFileName(path);
        return int(IDOK);
    };
}

// Runs the commands in the harness's main window with three devices in tab order. The folder is
// declared before the harness, so it is destroyed after it and outlives anything the window still
// has open there.
class PrintInProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(h.StartWith({"TV", "Amp", "Lights"}));
        tv = h.Device(0);
        amp = h.Device(1);
        lights = h.Device(2);
    }

    void Print(UINT id)
    {
        // Goes through the menu's action, so the command must be both present and enabled. The
        // assertion leaves just this helper: the test goes on after a failure here and fails again
        // on the missing document.
        QAction* item = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>("500"), id);
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
    }

    QString PdfPath() const { return dir.filePath(QStringLiteral("card.pdf")); }

    QTemporaryDir dir;
    CMainDlgHarness h;
    CIRDevice* tv = nullptr;
    CIRDevice* amp = nullptr;
    CIRDevice* lights = nullptr;
};

// Lines of the text holding the needle, in order.
QList<int> LinesOf(const QString& text, const QString& needle)
{
    // Gives zero-based line numbers. A line holding the needle twice is listed once, so text
    // repeated across columns has to be counted in another way.
    QList<int> found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(needle))
            found.append(i);
    }
    return found;
}

} // namespace

TEST_F(PrintInProgram, TheReferenceCardListsEachDevicesTriggerButtonsInOrder)
{
    constexpr DWORD kKey = HOTKEY_CTRL | (0x3B << 16); // Ctrl-F1
    // The buttons are added as Power, Mute, Input and Guide, which is not the order expected on
    // paper, so a document in insertion order would fail.
    SetReceiveTrigger(AddButton(*tv, QStringLiteral("Power")), QStringLiteral("TV Remote Power"));
    AddButton(*tv, QStringLiteral("Mute"))->m_dwKeyTrigger = kKey;
    // The signal has timing data but an empty name, the case in which the card has no description
    // to print.
    SetReceiveTrigger(AddButton(*tv, QStringLiteral("Input")), QString());
    AddButton(*tv, QStringLiteral("Untriggered"));
    CUserButton* guide = AddButton(*tv, QStringLiteral("Guide"));
    // The style alone moves this button behind the plain ones: by label, Guide would come before
    // Input.
    guide->m_dwStyle |= BS_ICON;
    guide->m_nIcon = 0;
    guide->m_dwKeyTrigger = kKey;
    AddGroup(*amp, new CButtonGroup, QStringLiteral("Volume"), RECT{10, 10, 200, 200}, {"Down", "Up"});
    auto* group = dynamic_cast<CButtonGroup*>(amp->GetItemAt(0));
    ASSERT_TRUE(group);
    // The group's children lie in the order of the label list, so 0 is Down and 1 is Up. 0x3C and
    // 0x3D follow the 0x3B of Ctrl-F1, hence Ctrl-F2 for Down.
    dynamic_cast<CUserButton*>(group->GetItemAt(0))->m_dwKeyTrigger = HOTKEY_CTRL | (0x3C << 16);
    dynamic_cast<CUserButton*>(group->GetItemAt(1))->m_dwKeyTrigger = HOTKEY_CTRL | (0x3D << 16);

    QStringList titles;
    h.prompts.answerDialog = PrintToPdf(PdfPath(), &titles);
    Print(ID_PRINT_REFERENCE_CARD);
    ASSERT_EQ(titles.size(), 1) << "the printer prompt was asked once";
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
    EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), QStringLiteral("...")) << "the end of printing, briefly";

    const QString text = PdfText(PdfPath());
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(Pages(text).size(), 1) << text.toStdString();
    EXPECT_EQ(PdfInfo(PdfPath(), QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(PdfInfo(PdfPath(), QStringLiteral("Title")), QStringLiteral("QVN4_Trigger_Card"));
    EXPECT_TRUE(text.contains(QStringLiteral("Quilvane2 - Trigger Reference Card")));
    // A heading that is not found becomes -1 instead of an index past the end of the list, and the
    // comparisons below then fail: -1 is not at least 0, and no earlier block lies below -1.
    const QList<int> blocks{LinesOf(text, QStringLiteral("Device: TV")).value(0, -1),
                            LinesOf(text, QStringLiteral("Device: Amp")).value(0, -1),
                            LinesOf(text, QStringLiteral("Device: Lights")).value(0, -1)};
    EXPECT_GE(blocks[0], 0);
    EXPECT_LT(blocks[0], blocks[1]) << "tab order";
    EXPECT_LT(blocks[1], blocks[2]) << "a device without trigger buttons still has its block";
    // This column heading is counted over all three blocks, so it is printed for Lights too, which
    // has no buttons.
    EXPECT_EQ(LinesOf(text, QStringLiteral("Listen Trigger")).size(), 3);

    // By label, with the trigger description, "<Defined>" for one without, and the key's text.
    const QList<int> input = LinesOf(text, QStringLiteral("Input"));
    const QList<int> mute = LinesOf(text, QStringLiteral("Mute"));
    const QList<int> power = LinesOf(text, QStringLiteral("Power"));
    // The sizes are asserted before element 0 is read below. Exactly one line for a label also
    // shows that the button was not listed twice.
    ASSERT_EQ(input.size(), 1);
    ASSERT_EQ(mute.size(), 1);
    ASSERT_EQ(power.size(), 1);
    EXPECT_LT(input[0], mute[0]);
    EXPECT_LT(mute[0], power[0]);
    const QList<int> guideLine = LinesOf(text, QStringLiteral("Guide"));
    ASSERT_EQ(guideLine.size(), 1);
    EXPECT_LT(power[0], guideLine[0]) << "an icon button after the plain ones";
    // Still above the Amp heading, so the icon button stays in the block of its own device.
    EXPECT_LT(guideLine[0], blocks[1]);
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines[input[0]].contains(QStringLiteral("<Defined>")));
    EXPECT_TRUE(lines[power[0]].contains(QStringLiteral("TV Remote Power")));
    EXPECT_TRUE(lines[mute[0]].contains(QStringLiteral("Ctrl-F1"))) << lines[mute[0]].toStdString();
    EXPECT_TRUE(LinesOf(text, QStringLiteral("Untriggered")).isEmpty());
    // The group's buttons, named with their group.
    const QList<int> down = LinesOf(text, QStringLiteral("Down"));
    const QList<int> up = LinesOf(text, QStringLiteral("Up "));
    ASSERT_EQ(down.size(), 1);
    EXPECT_GT(down[0], blocks[1]);
    EXPECT_LT(down[0], blocks[2]);
    EXPECT_TRUE(lines[down[0]].contains(QStringLiteral("Ctrl-F2")));
}

TEST_F(PrintInProgram, TheTimeTriggerReportShowsEachScheduleUnderItsHeading)
{
    const QByteArray savedTz = qgetenv("TZ");
    // The time of day is compared as printed text, so the zone is fixed for the run: 19 * 3600 +
    // 30 * 60 = 70200 seconds comes out as 07:30:00 PM under UTC. tzset makes the C library read
    // the changed variable.
    qputenv("TZ", "UTC");
    tzset();
    CUserButton* porch = AddButton(*lights, QStringLiteral("Porch"));
    porch->m_timeTrigger.m_tTimeOfDay = 19 * 3600 + 30 * 60;
    porch->m_timeTrigger.m_dwFlags = TT_ENABLED | 0x40 | 0x01; // Sunday and Saturday
    AddButton(*lights, QStringLiteral("Hall"))->m_dwKeyTrigger = HOTKEY_CTRL | (0x3B << 16);

    h.prompts.answerDialog = PrintToPdf(PdfPath());
    Print(ID_PRINT_TIME_TRIGGERS);
    const QString text = PdfText(PdfPath());
    // The zone is put back before the first assertion that can leave the test, so a failure does
    // not carry UTC into later tests. A variable that was unset reads back empty and is removed
    // again.
    if (savedTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(PdfInfo(PdfPath(), QStringLiteral("Title")), QStringLiteral("QVN4_TimeTriggers"));
    EXPECT_TRUE(text.contains(QStringLiteral("Quilvane2 - Time Trigger Report")));
    const QList<int> porchLine = LinesOf(text, QStringLiteral("Porch"));
    ASSERT_EQ(porchLine.size(), 1) << text.toStdString();
    const QString row = text.split(QLatin1Char('\n')).at(porchLine[0]);
    // The gaps are matched loosely because pdftotext's spacing depends on the layout. The last
    // seven marks are the days: 0x40 gives the S in the first place, 0x01 the S in the last, and
    // the five days between are dots.
    EXPECT_TRUE(
        row.contains(QRegularExpression(QStringLiteral("\\*\\s*07:30:00 PM\\s*--\\s*--\\s*S\\s*\\.\\s*\\.\\s*\\.\\s*\\."
                                                       "\\s*\\.\\s*S"))))
        << row.toStdString();
    EXPECT_TRUE(LinesOf(text, QStringLiteral("Hall")).isEmpty()) << "a key trigger is no time trigger";
    // The column heading appears for all three devices, although TV and Amp have no time triggers.
    EXPECT_EQ(LinesOf(text, QStringLiteral("-- Time --")).size(), 3);
}

TEST_F(PrintInProgram, ACancelledPromptPrintsNothingAndSaysNothing)
{
    h.prompts.answerDialog = [](QDialog&) { return int(IDCANCEL); };
    Print(ID_PRINT_REFERENCE_CARD);
    EXPECT_FALSE(QFile::exists(PdfPath()));
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
    EXPECT_NE(h.Control(IDC_STATUS_LINE)->text(), QStringLiteral("..."));
}

TEST_F(PrintInProgram, APrinterThatCannotBeOpenedIsReported)
{
    // The prompt itself is accepted here. The failure comes afterwards, when the PDF cannot be
    // created because its folder does not exist.
    h.prompts.answerDialog = PrintToPdf(dir.filePath(QStringLiteral("no-such-folder/card.pdf")));
    Print(ID_PRINT_REFERENCE_CARD);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, QStringLiteral("Error: Printing failed!"));
    EXPECT_EQ(h.prompts.boxes[0].caption, QStringLiteral("Print Ref Card"));
    EXPECT_EQ(h.prompts.boxes[0].type, MB_OK | MB_ICONSTOP);
}

// While the prompt is open the button kit is off; its Help button opens the printing page.
TEST_F(PrintInProgram, ThePromptRegistersWithTheWindowAndHasHelp)
{
    // The button kit is looked up after learn mode is switched on, and the assertion guards the
    // pointer that the prompt's answer uses.
    h.dlg->SetLearnMode(true);
    ASSERT_TRUE(h.dlg->GetButtonKit());
    bool kitOff = false;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        // Read while the prompt is up and kept in a local variable, because the kit is enabled
        // again by the time the command returns.
        kitOff = !h.dlg->GetButtonKit()->isEnabled();
        dialog.show();
        // If the button box or its Help button is not found, nothing is clicked and the check of
        // the recorded help contexts fails.
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
            if (QPushButton* help = buttons->button(QDialogButtonBox::Help))
                help->click();
        }
        return int(IDCANCEL);
    };
    Print(ID_PRINT_REFERENCE_CARD);
    EXPECT_TRUE(kitOff);
    EXPECT_EQ(h.prompts.helpContexts, QList<DWORD>{CPrintModalDialog::kHelpContext});
    EXPECT_TRUE(h.dlg->GetButtonKit()->isEnabled()) << "on again once the prompt is gone";
}

// A block of two and a half pages' worth of lines: its heading on every page and in every column it reaches,
// each line once, in order down the columns and across the pages.
TEST(PrintTriggers, ALongBlockRunsOverPagesInOrder)
{
    QStringList journal;
    CFakePrompts prompts(&journal);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    prompts.answerDialog = PrintToPdf(pdf);
    CPrintTriggers print(nullptr);
    // Mode 0 is the reference card. The layout is read once this has succeeded, because the number
    // of lines to print is worked out from it.
    ASSERT_TRUE(print.StartPrint(0));
    const CTriggerCardLayout& layout = *print.Layout();
    // The division rounds down, so a partly fitting column is not counted.
    const int columnsPerPage = (print.Printer().width() - 2) / layout.ColumnWidth();
    ASSERT_GE(columnsPerPage, 1);
    // A column holds about four fifths of the page's lines (each line has a quarter line of space).
    const int count = layout.LinesPerPage() * 4 / 5 * columnsPerPage * 5 / 2;
    // The buttons are owned here until printing has ended. The vector may move its pointers as it
    // grows, but the button addresses given to PrintCard stay the same.
    std::vector<std::unique_ptr<CUserButton>> buttons;
    ASSERT_TRUE(print.BeginBlock(QStringLiteral("Big"), count));
    for (int i = 0; i < count; ++i) {
        buttons.push_back(std::make_unique<CUserButton>());
        // Padding to four digits, as in Big0007, lets one pattern find the labels and turn them
        // back into numbers. The key text starts with F, so it is not taken for a label.
        buttons.back()->m_strLabel = QStringLiteral("Big%1").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(print.PrintCard(buttons.back().get(), QStringLiteral("F%1").arg(i), {}));
    }
    // The document has to be finished before pdftotext can read the file.
    ASSERT_TRUE(print.EndPrint());

    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    const QStringList pages = Pages(text);
    // Two and a half pages round up to three. With 60 lines and 2 columns, for example, count is
    // 60 * 4 / 5 * 2 * 5 / 2 = 240, or 96 a full page, giving pages of 96, 96 and 48.
    EXPECT_EQ(pages.size(), 3);
    EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    // The heading "Device: Big" has no digits after the name, so it does not match and the numbers
    // found are those of the cards.
    const QRegularExpression label(QStringLiteral("Big(\\d{4})"));
    int expected = 0;
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains(QStringLiteral("Quilvane2 - Trigger Reference Card")));
        // Down the left column, then the next: by column offset, then line.
        QList<std::tuple<int, int, int>> found; // column offset, line, number
        const QStringList lines = page.split(QLatin1Char('\n'));
        for (int l = 0; l < lines.size(); ++l) {
            // Columns printed side by side share one line of text, so a line can hold several
            // labels.
            for (auto it = label.globalMatch(lines[l]); it.hasNext();) {
                const auto match = it.next();
                found.append({int(match.capturedStart()), l, match.captured(1).toInt()});
            }
        }
        ASSERT_FALSE(found.isEmpty());
        // The smallest offset marks the leftmost column. With offsets 12, 13 and 71 the division
        // by 10 below gives 0, 0 and 5, so small shifts within a column vanish before sorting.
        int left = std::get<0>(found.first());
        for (const auto& f : found)
            left = std::min(left, std::get<0>(f));
        // Offsets of one column differ by a character or two at most.
        for (auto& f : found)
            std::get<0>(f) = (std::get<0>(f) - left) / 10;
        // Tuples compare by column, then by line, which turns the text's row order into the
        // reading order down the columns.
        std::sort(found.begin(), found.end());
        QList<int> columns;
        for (const auto& [column, line, number] : found) {
            // The counter runs on from page to page and rises on a mismatch too, so a lost or
            // repeated card shows up here or in the final count.
            EXPECT_EQ(number, expected++) << "line " << line;
            if (!columns.contains(column))
                columns.append(column);
        }
        EXPECT_EQ(LinesOf(page, QStringLiteral("Device: Big")).size() > 0, true);
        // Occurrences are counted rather than lines, because the headings of neighbouring columns
        // can stand on the same line of text.
        EXPECT_EQ(page.count(QStringLiteral("Device: Big")), columns.size()) << "the heading in each column";
    }
    EXPECT_EQ(expected, count);
}

// Plain buttons first, then icon and bitmap buttons; each part by label, capitals before small letters, a new
// button after those of the same label.
TEST(PrintTriggers, ButtonsAreListedPlainFirstThenByLabel)
{
    struct Entry {
        const char* label;
        DWORD style;
    };
    // Labels and styles are mixed so that each rule has a case: Aux without a style arrives second
    // to last but must come first, and the multiline Power still counts as plain.
    const Entry inserted[] = {{"Mute", BS_ICON},  {"power", 0},       {"Power", 0},
                              {"Aux", BS_BITMAP}, {"Zoom", 0},        {"Power", BS_MULTILINE},
                              {"Aux", 0},         {"Mute", BS_BITMAP}};
    // Each entry is label/style, where 64 is BS_ICON, 128 is BS_BITMAP and 8192 is BS_MULTILINE.
    // Zoom precedes power because capitals have lower codes, and Mute/64 precedes Mute/128 because
    // it was inserted first.
    const QStringList expected{"Aux/0", "Power/0", "Power/8192", "Zoom/0", "power/0", "Aux/128", "Mute/64", "Mute/128"};
    std::vector<std::unique_ptr<CUserButton>> buttons;
    QList<CUserButton*> list;
    for (const Entry& e : inserted) {
        buttons.push_back(std::make_unique<CUserButton>());
        buttons.back()->m_strLabel = QString::fromLatin1(e.label);
        buttons.back()->m_dwStyle = e.style;
        // The list holds plain pointers to buttons owned by the vector, and each insertion relies
        // on the list being sorted already.
        CQuilvane2Dlg::InsertButtonSorted(list, buttons.back().get());
    }
    QStringList order;
    for (CUserButton* button : list)
        order.append(QStringLiteral("%1/%2").arg(button->m_strLabel).arg(button->m_dwStyle));
    EXPECT_EQ(order, expected);
}

// What each document lists: the card buttons with a key or received-signal trigger, the report buttons with a
// time trigger, from groups and the groups inside them too; other objects nothing.
TEST(PrintTriggers, EachDocumentCollectsItsTriggerButtonsFromGroupsToo)
{
    // The groups own what they hold.
    auto outer = std::make_unique<CButtonGroup>();
    auto* keyed = new CUserButton;
    keyed->m_strLabel = QStringLiteral("Keyed");
    keyed->m_dwKeyTrigger = HOTKEY_CTRL | (0x3B << 16);
    auto* timed = new CUserButton;
    timed->m_strLabel = QStringLiteral("Timed");
    // A day bit without TT_ENABLED is enough for the button to be listed in the report.
    timed->m_timeTrigger.m_dwFlags = 0x40;
    auto* plain = new CUserButton;
    auto* inner = new CButtonGroup;
    // The tree is outer with keyed, inner and plain, and inner with timed. Finding timed from
    // outer therefore needs a descent of two levels.
    outer->AddChild(keyed);
    outer->AddChild(inner);
    inner->AddChild(timed);
    outer->AddChild(plain);

    struct Case {
        int mode;
        CObject* object;
        QList<CUserButton*> listed;
    };
    // Mode 0 collects for the card and mode 1 for the report. Passing a button directly tests that
    // button alone, and a null object adds nothing and returns 0.
    const Case cases[] = {
        {0, keyed, {keyed}},       {1, keyed, {}},      {0, timed, {}},
        {1, timed, {timed}},       {0, plain, {}},      {0, outer.get(), {keyed}},
        {1, outer.get(), {timed}}, {1, inner, {timed}}, {0, nullptr, {}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so the returned count can be compared with the list's whole
        // content.
        QList<CUserButton*> list;
        EXPECT_EQ(CQuilvane2Dlg::CollectTriggerButtons(c.mode, list, c.object), c.listed.size());
        EXPECT_EQ(list, c.listed);
    }
}
