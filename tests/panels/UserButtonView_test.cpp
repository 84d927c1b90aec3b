/*
 * Drives button windows with made-up mouse events and reads their pixels back, to check clicks,
 * Learn Mode drags, label fitting, tool tips, menus and painting. A test puts buttons on the
 * fixture's device, calls Show and then sends events to the window that GetView returns; a
 * RecordingButton lists the clicks that result. Rectangles in m_rcWindow exclude their right and
 * bottom edges and are relative to the parent, the panel or a group. Fonts are indexes into the
 * fixture's list, 0 being the smallest: GetTextSize(0) gives the setting, with -1 for best fit,
 * and GetTextSize(1) the font in use. Since g_pButtonFonts and the icon map are global, tests that
 * change them put them back.
 */
#include "panels/UserButtonView.h"

#include "PanelWindows.h"
#include "drivers/ConstantTables.h"
#include "panels/ButtonGroup.h"
#include "panels/LabelMeasures.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"

#include <QImage>

namespace
{
using ButtonWindow = PanelWindow;

// The pixel of a grab of the button's window.
QRgb PixelOf(QWidget* view, QPoint at)
{
    // The grab paints the window anew, so changes made since the last paint show even without a
    // refresh.
    return view->grab().toImage().pixel(at);
}
} // namespace

TEST_F(ButtonWindow, APressClicksOnceWithTheCodeOfItsKeys)
{
    // The keys add up: Shift gives 4 and Ctrl 8, so both give 12.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        WORD code;
    } cases[] = {
        {"plain", Qt::NoModifier, 0},
        {"Shift", Qt::ShiftModifier, 4},
        {"Ctrl outside Learn Mode", Qt::ControlModifier, 8},
        {"both", Qt::ShiftModifier | Qt::ControlModifier, 12},
    };
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    Show();
    CUserButtonView* view = button->GetView();
    ASSERT_TRUE(view);
    for (const Case& c : cases) {
        // The list grows over the cases, so it is emptied to count this press alone.
        button->clicks.clear();
        Mouse(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, c.modifiers);
        EXPECT_TRUE(CHoldOwner::IsPressed(button)) << c.name;
        Mouse(view, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton, c.modifiers);
        // The hold is gone after the release, yet the click below was recorded as pressed, so it
        // has to be made before the hold is let go.
        EXPECT_FALSE(CHoldOwner::IsPressed(button)) << c.name;
        ASSERT_EQ(button->clicks.size(), 1) << c.name;
        EXPECT_EQ(button->clicks[0].flags, 0u) << c.name;
        EXPECT_EQ(button->clicks[0].code, c.code) << c.name;
        EXPECT_TRUE(button->clicks[0].pressed) << c.name << ": a hold send must see the button held";
    }
}

TEST_F(ButtonWindow, TheMouseOverAButtonMakesItHotAndTheTipComesFromTheDevice)
{
    host.iconNames = {{1, "Dot"}};
    // With an empty label the button takes the icon's name as its label and hides it, which is why
    // it has a tip at all.
    RecordingButton* button = Add("", RECT{10, 10, 70, 40});
    button->UpdateIcon(1, 0, 1);
    Show();
    CUserButtonView* view = button->GetView();
    Mouse(view, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(view->IsHot());
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    // Moving the mouse elsewhere sends no leave event here, so the test sends one itself.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_FALSE(view->IsHot());

    host.learnMode = true;
    // The button is 60 by 30 pixels: x 55 is 5 from the right edge, while y 5 is still 25 from the
    // bottom. With y 25 both edges are 5 away, which makes it the corner.
    Mouse(view, QEvent::MouseMove, QPoint(55, 5), Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor) << "near the right edge";
    Mouse(view, QEvent::MouseMove, QPoint(55, 25), Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor) << "at the corner";

    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view, &tip);
    EXPECT_EQ(device.m_strTipText, "Dot") << "an icon alone: the label is the tip";
}

TEST_F(ButtonWindow, ADoubleClickClicksExactlyTwice)
{
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    Show();
    CUserButtonView* view = button->GetView();
    Mouse(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::ShiftModifier);
    Mouse(view, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton, Qt::ShiftModifier);
    // Qt reports the second press of a double click as MouseButtonDblClick in place of a press, so
    // a window handling presses alone would lose the second click.
    Mouse(view, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::ShiftModifier);
    Mouse(view, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton, Qt::ShiftModifier);
    ASSERT_EQ(button->clicks.size(), 2);
    EXPECT_EQ(button->clicks[0].code, 4);
    // Shift is still down in the event, so the code is dropped on purpose for the second click.
    EXPECT_EQ(button->clicks[1].code, 0) << "the second click is a press without keys";
    EXPECT_TRUE(button->clicks[1].pressed) << "held like any press, for a hold send";
    EXPECT_FALSE(CHoldOwner::IsPressed(button));
}

TEST_F(ButtonWindow, AStateButtonTakesItsStateOnTheReleaseNotThePress)
{
    // A state button standing directly on the device, with no state group around it; it is held
    // from press to release like any other button.
    auto* button = new CStateButton;
    button->SetDevice(&device);
    device.AddItem(button);
    button->CreateButton(&device, "HDMI", 0, RECT{10, 10, 70, 40}, -1, -1, -1);
    Show();
    CUserButtonView* view = button->GetView();
    ASSERT_TRUE(view);
    Mouse(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(CHoldOwner::IsPressed(button));
    Mouse(view, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(CHoldOwner::IsPressed(button));
}

// Learn Mode Ctrl-drag from the button's middle (a move) or its lower right corner (a resize), the pointer
// travelling by the given pixels; the panel is 300 x 240 pixels, the smallest button 16 x 14.
TEST_F(ButtonWindow, ALearnModeDragSnapsToEvenPixelsUnlessAltAndStaysInsideThePanel)
{
    // A move from 10, 10 by 5, 3 reaches 15, 13 and snaps up to 16, 14, with the size of 60 by 30
    // kept. With Alt, 7, 3 is halved in whole pixels to 3, 1, which gives 13, 11.
    struct Case {
        const char* name;
        RECT start;
        // The grab point decides what the drag does: 20, 10 is inside and moves, 58, 28 is near
        // both far edges and resizes both, and 58, 5 is near the right edge only, so the vertical
        // travel of 20 is ignored.
        QPoint grab;
        QPoint travel;
        Qt::KeyboardModifiers extra;
        // The limits follow from the sizes. A move ends at 300 - 60 = 240 and 240 - 30 = 210, so
        // the button stays whole inside the panel; a resize ends at 10 + 16 = 26 and 10 + 14 = 24,
        // the smallest button.
        RECT expected;
    } cases[] = {
        {"move snaps up to even", {10, 10, 70, 40}, {20, 10}, {5, 3}, {}, {16, 14, 76, 44}},
        {"move with Alt: half the travel, odd kept",
         {10, 10, 70, 40},
         {20, 10},
         {7, 3},
         Qt::AltModifier,
         {13, 11, 73, 41}},
        {"move stops at the panel's right and bottom",
         {10, 10, 70, 40},
         {20, 10},
         {400, 400},
         {},
         {240, 210, 300, 240}},
        {"move stops at the panel's left and top", {10, 10, 70, 40}, {20, 10}, {-50, -50}, {}, {0, 0, 60, 30}},
        {"resize at the corner snaps the far edges", {10, 10, 70, 40}, {58, 28}, {5, 3}, {}, {10, 10, 76, 44}},
        {"resize stops at the smallest size", {10, 10, 70, 40}, {58, 28}, {-100, -100}, {}, {10, 10, 26, 24}},
        {"resize stops at the panel's edge", {10, 10, 70, 40}, {58, 28}, {500, 500}, {}, {10, 10, 300, 240}},
        {"resize at the right edge keeps the height", {10, 10, 70, 40}, {58, 5}, {6, 20}, {}, {10, 10, 76, 40}},
    };
    host.learnMode = true;
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    Show();
    CUserButtonView* view = button->GetView();
    // The travel is given in screen positions only, while the position in the window stays at the
    // grab point. The window itself moves during a drag, so its own coordinates could not measure
    // the way.
    const QPoint origin(1000, 1000);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    for (const Case& c : cases) {
        // Setting the rectangle does not move the window; RefreshView brings it to the start of
        // the case.
        button->m_rcWindow = c.start;
        button->RefreshView(0);
        Mouse(view, QEvent::MouseButtonPress, c.grab, Qt::LeftButton, ctrl, origin);
        ASSERT_TRUE(view->IsDragging()) << c.name;
        Mouse(view, QEvent::MouseMove, c.grab, Qt::LeftButton, ctrl | c.extra, origin + c.travel);
        Mouse(view, QEvent::MouseButtonRelease, c.grab, Qt::NoButton, ctrl | c.extra, origin + c.travel);
        EXPECT_FALSE(view->IsDragging()) << c.name;
        EXPECT_EQ(button->m_rcWindow, c.expected) << c.name;
        // QRect takes its second point as the last pixel inside, RECT as the first one outside,
        // hence the 1 less.
        EXPECT_EQ(view->geometry(),
                  QRect(QPoint(c.expected.left, c.expected.top), QPoint(c.expected.right - 1, c.expected.bottom - 1)))
            << c.name;
        EXPECT_TRUE(button->clicks.isEmpty()) << c.name << ": a drag clicks nothing";
    }
}

TEST_F(ButtonWindow, ShiftOrLeavingLearnModeMakesACtrlPressAClickAndADragEndsWithoutCtrl)
{
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    Show();
    CUserButtonView* view = button->GetView();
    host.learnMode = true;
    Mouse(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    // The press decided on a click, so the keys held at the release no longer matter.
    Mouse(view, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(button->clicks.size(), 1);

    Mouse(view, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::ControlModifier, QPoint(500, 500));
    // Without Ctrl the 20 pixels of this move are not applied: the button would otherwise end near
    // 30, 30.
    Mouse(view, QEvent::MouseMove, QPoint(5, 5), Qt::LeftButton, Qt::NoModifier, QPoint(520, 520));
    EXPECT_FALSE(view->IsDragging()) << "letting Ctrl go ends the drag";
    EXPECT_EQ(button->m_rcWindow, (RECT{10, 10, 70, 40}));
}

TEST_F(ButtonWindow, ACtrlDragOnAButtonInAGroupMovesTheGroup)
{
    host.learnMode = true;
    auto* group = new CButtonGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, "Vol", 0, RECT{20, 20, 120, 100}, 0, 0);
    CUserButton* up = group->AddButton("Up", 0, RECT{10, 20, 60, 50}, -1, -1, -1);
    Show();
    ASSERT_TRUE(up->GetView());
    // Copies, since the drag changes the group's own rectangle.
    const RECT before = group->m_rcWindow;
    const RECT child = up->m_rcWindow;
    Mouse(up->GetView(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 300));
    Mouse(up->GetView(), QEvent::MouseMove, QPoint(5, 5), Qt::LeftButton, Qt::ControlModifier, QPoint(310, 304));
    Mouse(up->GetView(), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton, Qt::ControlModifier, QPoint(310, 304));
    // The start at 20, 20 and the travel of 10, 4 are even, so snapping changes nothing and the
    // group moves by exactly the travel.
    EXPECT_EQ(group->m_rcWindow, (RECT{before.left + 10, before.top + 4, before.right + 10, before.bottom + 4}));
    EXPECT_EQ(up->m_rcWindow, child) << "the button keeps its place in the group";
}

// A Learn-Mode Ctrl-press on a button in a group acts on the group, so the group's cursor shows there: its move
// cursor, the size cursors at a kit group's edges, the "no" cursor at a free group's.
TEST_F(ButtonWindow, AButtonInAGroupShowsTheGroupsCursor)
{
    host.learnMode = true;
    // A template makes a kit group, which can be resized at its edges; template 0 makes a free
    // group.
    const struct {
        const char* what;
        int templateId;
        QPoint at; // in the button
        Qt::CursorShape cursor;
    } cases[] = {
        {"inside a group", 0, QPoint(10, 10), Qt::SizeAllCursor},
        {"at the corner of a kit group", kTemplateTwoButtons, QPoint(95, 75), Qt::SizeFDiagCursor},
        {"at the right edge of a kit group", kTemplateTwoButtons, QPoint(95, 10), Qt::SizeHorCursor},
        {"at the corner of a free group with buttons", 0, QPoint(95, 75), Qt::ForbiddenCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* group = new CButtonGroup;
        group->SetDevice(&device);
        device.AddItem(group);
        // The group is 100 by 80 pixels, so the point 95, 75 is 5 pixels from its right and bottom
        // edges.
        group->SetupWindow(&device, QString(), 0, RECT{20, 20, 120, 100}, c.templateId, 0);
        // The button reaches the group's lower right corner.
        CUserButton* button = group->AddButton("Up", 0, RECT{0, 0, 98, 78}, -1, -1, -1);
        Show();
        ASSERT_TRUE(button->GetView());
        // The event goes to the button's window, which covers nearly the whole group, so it is the
        // button that has to show the group's cursor.
        Mouse(button->GetView(), QEvent::MouseMove, c.at, Qt::NoButton, Qt::ControlModifier);
        EXPECT_EQ(button->GetView()->cursor().shape(), c.cursor);
        // The next group takes the same rectangle, so this one must not stay beneath it.
        device.DeleteItem(1, group);
    }
}

// Best fit with the pinned font: the largest font whose block fits, never above a group's limit; a set size
// is taken as it is; a wider label wraps.
TEST_F(ButtonWindow, TheLabelTakesTheLargestFontThatFits)
{
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    // The label may fill the whole width, but its height must stay below that of the content.
    const auto fits = [&](int font) {
        const RECT content = button->GetContentRect();
        QSize size;
        CUserButton::MeasureLabel(fonts[font], button->m_strLabel, content.right - content.left, size);
        return size.height() < content.bottom - content.top && size.width() <= content.right - content.left;
    };
    const int used = button->GetTextSize(1);
    EXPECT_EQ(button->GetTextSize(0), -1);
    // Neither the smallest nor the largest font, so that used + 1 below is a valid index and the
    // fit really had a choice.
    EXPECT_GT(used, 0);
    EXPECT_LT(used, kButtonFontCount - 1);
    EXPECT_TRUE(fits(used));
    EXPECT_FALSE(fits(used + 1));

    button->UpdateLabelLayout("Play", 7, 1);
    EXPECT_EQ(button->GetTextSize(1), 7);
    // A set size is both the setting and the font in use; no fit takes place.
    EXPECT_EQ(button->GetTextSize(0), 7);

    button->UpdateLabelLayout("Channel Up Down", -1, 1);
    EXPECT_LT(button->GetTextSize(1), used) << "a longer label takes a smaller font";
    QSize size;
    // MeasureLabel returns how the label is to be drawn along with its size: one value for text
    // broken at words within the 50 pixels, another for text that stays on one line.
    EXPECT_EQ(CUserButton::MeasureLabel(fonts[12], "Channel Up Down", 50, size), 0x11u) << "too wide: broken at words";
    EXPECT_EQ(CUserButton::MeasureLabel(fonts[12], "Up", 50, size), 0x25u);

    // Both texts have three letters and room for one line; only the y reaches below the base line,
    // so the difference in height is the room for descenders.
    QSize plain;
    QSize tall;
    CUserButton::MeasureLabel(fonts[20], "aaa", 200, plain);
    CUserButton::MeasureLabel(fonts[20], "aay", 200, tall);
    EXPECT_GT(tall.height(), plain.height()) << "descenders get room";

    auto* group = new CButtonGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, "", 0, RECT{0, 0, 200, 200}, 0, 0);
    // Set before the button is added, so that its first fit already keeps to the limit.
    group->m_nTextSizeLimit = 3;
    CUserButton* inGroup = group->AddButton("Play", 0, RECT{10, 10, 70, 40}, -1, -1, -1);
    EXPECT_EQ(inGroup->GetTextSize(1), 3) << "a group's limit";
}

// The fit tries every font from the largest down and takes the first whose block fits, as a plain scan in the
// test does: a larger font that breaks the label into lines may fit where a smaller one on one line does not.
// Blanks take no room where a line breaks and zero-width characters none at all, so however many a label holds
// it is cut to its visible part only where no font could fit, and what fits is drawn whole; a label ending in
// marks is measured broken as any other.
TEST_F(ButtonWindow, TheLabelTakesTheFirstFontFromTheLargestDownThatFits)
{
    const auto fits = [&](const QString& label, int font, int w, int h) {
        QSize size;
        CUserButton::MeasureLabel(fonts[font], label, w, size);
        return size.height() < h && size.width() <= w;
    };
    // Font 0 is not tried but returned when no larger one fits, so a result of 0 does not say that
    // the label fits.
    const auto scan = [&](const QString& label, int w, int h) {
        for (int font = kButtonFontCount - 1; font > 0; --font) {
            if (fits(label, font, w, h))
                return font;
        }
        return 0;
    };
    const QString blank(1, u' ');
    const QString zeroWidth(1, QChar(0x200b));
    // Besides ordinary names, these are the labels where measuring and cutting could disagree:
    // empty ones, bare line breaks, blanks at the start and end, no-break and zero-width
    // characters, other scripts, a surrogate pair, combining marks, and long runs of characters
    // that take little or no room.
    const QString labels[] = {"Ch +",
                              "Input Select",
                              "Play",
                              "Channel Up Down",
                              "Vol -",
                              "A",
                              "Guide",
                              "Picture in Picture",
                              "Rec (jpg)",
                              "Sleep Timer",
                              "",
                              "Go   ",
                              "Two\nLines",
                              "\n",
                              "Long\n\nGap",
                              "Subtitles",
                              "x y z w v u t s",
                              QStringLiteral("Ärger über Öl"),
                              QStringLiteral("Vol\u00a0Up\u00a0"),
                              QStringLiteral("Zero\u200bWidth\u200b"),
                              QStringLiteral("Громкость выше"),
                              QStringLiteral("音量 上げる"),
                              QStringLiteral("Play \U0001F600 now"),
                              "  Lead",
                              "x" + blank.repeated(100) + "y",
                              "a" + blank.repeated(600) + "b",
                              zeroWidth.repeated(700) + "Go Go",
                              "A" + blank.repeated(50) + "B",
                              QStringLiteral("\n").repeated(556) + QString(3, QChar::LineSeparator),
                              QStringLiteral("iiii....  \u0301\u0301\u0301\u0301")};
    // Each label is tried with every pair of width and height, 100 rectangles in all, so both
    // tight and roomy ones occur with different proportions.
    const int widths[] = {14, 20, 24, 40, 60, 65, 90, 120, 146, 200};
    const int heights[] = {14, 20, 30, 42, 44, 62, 78, 84, 112, 150};
    RecordingButton* button = Add(QString(), RECT{0, 0, 10, 10});
    for (const QString& label : labels) {
        for (const int width : widths) {
            for (const int height : heights) {
                // Blanks and line breaks are squeezed out of the name and long labels cut to 16
                // characters; the length tells those apart that then look alike.
                const std::string name = label.simplified().left(16).toStdString() + " (" +
                                         std::to_string(label.size()) + ") in " + std::to_string(width) + "x" +
                                         std::to_string(height);
                // One button serves all cases. The rectangle has to be set first, because
                // UpdateLabelLayout fits the label to the rectangle it finds.
                button->m_rcWindow = RECT{0, 0, width, height};
                button->UpdateLabelLayout(label, -1, 1);
                // The button fits its label into the content rectangle, so the scan must use that
                // size and not the window's.
                const RECT content = button->GetContentRect();
                const int w = content.right - content.left;
                const int h = content.bottom - content.top;
                const int font = scan(label, w, h);
                EXPECT_EQ(button->GetTextSize(1), font) << name;
                // Where even font 0 does not fit, the label may be cut, so the check for a whole
                // label is left out.
                if (fits(label, font, w, h)) {
                    EXPECT_TRUE(VisibleLabelPart(label, QFontMetrics(fonts[font]), w, h) == label) << name;
                }
            }
        }
    }
}

// A label far longer than its button is kept whole and fitted as the part that the button can show: the part
// left out could not be seen in even the smallest font, so the fit comes out as the visible part's.
TEST_F(ButtonWindow, AHugeLabelIsKeptWholeAndFittedAsItsVisiblePart)
{
    // A million characters each: the first can break at every blank, the second nowhere.
    const QString labels[] = {QStringLiteral("Channel ").repeated(125000), QString(1000000, u'W')};
    const RECT rects[] = {{0, 0, 60, 30}, {0, 0, 300, 200}};
    const QFontMetrics smallest(fonts[0]);
    for (const QString& label : labels) {
        for (const RECT& rect : rects) {
            const std::string name = label.left(8).toStdString() + " on " + std::to_string(rect.right);
            RecordingButton* button = Add(label, rect);
            EXPECT_TRUE(button->m_strLabel == label) << name << ": the stored label is whole";
            const RECT content = button->GetContentRect();
            const int w = content.right - content.left;
            const int h = content.bottom - content.top;
            // Cut for the smallest font, which shows the most; a larger font could show no more
            // than this part.
            const QString visible = VisibleLabelPart(label, smallest, w, h);
            ASSERT_LT(visible.size(), label.size()) << name;
            QSize size;
            CUserButton::MeasureLabel(fonts[0], visible, w, size);
            // The part kept must still overflow the button in the smallest font. If it fitted,
            // there would be room left for text that was cut off.
            EXPECT_FALSE(size.height() < h && size.width() <= w) << name << ": nothing visible was left out";
            // A second button with only the visible part must come to the same font, so the cut
            // does not influence the fit.
            EXPECT_EQ(button->GetTextSize(1), Add(visible, rect)->GetTextSize(1)) << name;
        }
    }
    // Each of these characters takes two UTF-16 units, so a cut at any odd position would split
    // one.
    const QString surrogates = QString::fromUcs4(U"\U0001F600").repeated(1000);
    const QString cut = VisibleLabelPart(surrogates, smallest, 10, 5);
    EXPECT_LT(cut.size(), surrogates.size());
    EXPECT_FALSE(cut.back().isHighSurrogate()) << "a character is not cut in half";
}

// A best fit is measured when the font is first read, from what the button was when its label was laid out:
// whatever happens to the button in between, the font is the one the fit at once gave, and a window that shows
// later takes it.
TEST_F(ButtonWindow, ChangesBeforeTheFontIsReadEndAsTheFitAtOnce)
{
    // A change is made after the label was laid out and before its font is read. Some go through
    // the button's methods, others set a field or a global directly, which the button is not told
    // of.
    struct Case {
        const char* name;
        std::function<void(CUserButton&, CButtonGroup&)> change;
    };
    const Case cases[] = {
        {"a set size", [](auto& b, auto&) { b.UpdateLabelLayout("Volume Up", 2, 1); }},
        {"another label", [](auto& b, auto&) { b.UpdateLabelLayout("Channel Up Down", -1, 1); }},
        {"a smaller rectangle",
         [](auto& b, auto&) {
             b.SetLayoutRect(RECT{0, 0, 40, 24});
         }},
        {"an empty rectangle",
         [](auto& b, auto&) {
             b.SetLayoutRect(RECT{0, 0, 0, 0});
         }},
        {"the rectangle alone",
         [](auto& b, auto&) {
             b.m_rcWindow = RECT{0, 0, 300, 200};
         }},
        {"the label alone", [](auto& b, auto&) { b.m_strLabel = QStringLiteral("A"); }},
        {"the group's limit", [](auto&, auto& g) { g.m_nTextSizeLimit = 1; }},
        {"an icon", [](auto& b, auto&) { b.UpdateIcon(1, 2, 1); }},
        {"the fonts", [this](auto&, auto&) { fonts = MakeButtonFonts(QFont("DejaVu Sans", 12)); }},
        {"no fonts", [](auto&, auto&) { g_pButtonFonts = nullptr; }},
    };
    host.iconNames = {{1, "Dot"}};
    // A copy of the fonts, because one of the changes replaces the list itself.
    const QList<QFont> pinned = fonts;
    // Makes a button, applies the change and returns the font, with the fit either put off until
    // the font is read or made at once. Both ways must give the same font for each change, in a
    // group and directly on the device.
    const auto fontAfter = [&](const Case& c, bool bDeferred, bool bInGroup) {
        CUserButton::SetLabelFitDeferred(bDeferred);
        // An earlier run may have left other fonts or a null pointer, so each run starts from the
        // pinned ones.
        fonts = pinned;
        g_pButtonFonts = &fonts;
        // Declared before the button, so the button is destroyed first and its parent outlives it.
        CButtonGroup group;
        group.SetupWindow(&device, "", 0, RECT{0, 0, 300, 300}, 0, 0);
        // A limit of 12 to begin with, which the change to 1 then lowers.
        group.m_nTextSizeLimit = 12;
        CUserButton button;
        // The cast gives both branches of the conditional one type; a group pointer and a device
        // pointer have no common type by themselves.
        button.CreateButton(bInGroup ? static_cast<CObject*>(&group) : &device, "Volume Up", 0, RECT{0, 0, 90, 60}, -1,
                            -1, -1);
        c.change(button, group);
        // Deferring is a setting shared by all buttons, so it is switched back on here, before the
        // font is read, and stays on for later tests.
        CUserButton::SetLabelFitDeferred(true);
        const int font = button.GetTextSize(1);
        // Only after the font was read, since the change without fonts must still hold while it
        // is.
        g_pButtonFonts = &fonts;
        return font;
    };
    for (const Case& c : cases) {
        for (const bool bInGroup : {false, true})
            EXPECT_EQ(fontAfter(c, true, bInGroup), fontAfter(c, false, bInGroup)) << c.name << " " << bInGroup;
    }
    fonts = pinned;

    RecordingButton* button = Add("Volume Up", RECT{10, 10, 100, 70});
    Show();
    // The new label is laid out while the window is hidden, so the window can take its font only
    // when it is shown again.
    window.hide();
    button->UpdateLabelLayout("Channel Up Down", -1, 1);
    button->RefreshView(0);
    window.show();
    EXPECT_EQ(button->GetView()->font(), fonts[button->GetTextSize(1)]) << "the window shown again takes the new fit";
}

TEST_F(ButtonWindow, AnIconAboveTheLabelLeavesTheLabelLessRoom)
{
    host.iconNames = {{1, "Dot"}};
    RecordingButton* withText = Add("Play", RECT{0, 0, 120, 80});
    RecordingButton* withIcon = Add("Play", RECT{0, 0, 120, 80});
    withIcon->UpdateIcon(1, 1, 1);
    // Both buttons have the same rectangle and label, so the smaller font can only come from the
    // room that the icon takes. The label is laid out again once the icon is there.
    withIcon->UpdateLabelLayout("Play", -1, 1);
    EXPECT_EQ(withIcon->GetImageAlignment(), 2);
    EXPECT_LT(withIcon->GetTextSize(1), withText->GetTextSize(1));
}

TEST_F(ButtonWindow, AButtonWhoseLabelIsItsIconsNameShowsOnlyTheIconAndTipsItsName)
{
    host.iconNames = {{1, "Dot"}};
    RecordingButton* button = Add("", RECT{10, 10, 70, 50});
    button->UpdateIcon(1, 0, 1);
    // The name is stored as the label but kept out of the window text by the hide flag, so the tip
    // is the only place where it shows.
    EXPECT_EQ(button->m_strLabel, "Dot");
    EXPECT_TRUE(button->GetFlags() & BTNFLAG_HIDE_LABEL);
    EXPECT_EQ(button->GetWindowText(), "");
    EXPECT_EQ(device.OnToolTipText(button), "Dot");
    button->UpdateIcon(-1, 0, 1);
    EXPECT_EQ(button->m_strLabel, "") << "removing the icon removes the label it brought";
    EXPECT_FALSE(button->GetFlags() & BTNFLAG_HIDE_LABEL);

    RecordingButton* labelled = Add("Play", RECT{80, 10, 140, 50});
    // The device gives a tip only for what the button itself does not show.
    EXPECT_EQ(device.OnToolTipText(labelled), "") << "a button showing its label has no tip";
}

// Grabs of the window: the fill inherited from the device, the icon tinted with the text colour (black
// counts as none), the highlight's dotted frames.
TEST_F(ButtonWindow, TheWindowShowsFillTintAndHighlight)
{
    host.iconNames = {{1, "Dot"}};
    // One even grey, so any pixel of the icon shows the tint.
    QImage grey(16, 16, QImage::Format_ARGB32);
    grey.fill(qRgb(0x40, 0x40, 0x40));
    panels.icons[1 * 100 + 0] = grey;
    // A COLORREF holds blue in its highest byte and red in its lowest, so this is red and 0xFF0000
    // further down is blue; qRgb takes red first.
    const COLORREF red = 0x0000FF;
    device.SetColor(CLRSEL_FILL | CLRSEL_BUTTON_DEFAULT, &red);
    RecordingButton* button = Add("", RECT{10, 10, 70, 50});
    button->UpdateIcon(1, 0, 1);
    Show();
    CUserButtonView* view = button->GetView();
    const RECT content = button->GetContentRect();
    // The corner of the content lies outside the icon, and 30, 20 is the middle of the button of
    // 60 by 40, inside it.
    EXPECT_EQ(PixelOf(view, QPoint(content.left + 1, content.top + 1)), qRgb(0xFF, 0, 0)) << "inherited fill";
    EXPECT_EQ(PixelOf(view, QPoint(30, 20)), qRgb(0x40, 0x40, 0x40)) << "no text colour: the icon as it is";

    const COLORREF blue = 0xFF0000;
    button->SetColor(CLRSEL_TEXT, &blue);
    button->RefreshView(0);
    // Red and green keep the icon's 0x40, while blue rises to the text colour's 0xFF.
    EXPECT_EQ(PixelOf(view, QPoint(30, 20)), qRgb(0x40, 0x40, 0xFF)) << "tinted with the text colour";
    const COLORREF black = 0;
    // Black is set as a colour here, but the icon must come out as it did when none was set.
    button->SetColor(CLRSEL_TEXT, &black);
    button->RefreshView(0);
    EXPECT_EQ(PixelOf(view, QPoint(30, 20)), qRgb(0x40, 0x40, 0x40)) << "black is no tint";

    const QImage plain = view->grab().toImage();
    button->SetHighlight(1);
    const QImage highlighted = view->grab().toImage();
    int changed = 0;
    // The row at y 1 across the button's 60 pixels, without the outermost ones. The frame is
    // dotted, so only part of the 58 pixels change.
    for (int x = 1; x < 59; ++x)
        changed += plain.pixel(x, 1) != highlighted.pixel(x, 1) ? 1 : 0;
    EXPECT_GT(changed, 10) << "a dotted frame one pixel in";
    // A point further inside must not change: the highlight draws frames and no fill.
    EXPECT_EQ(plain.pixel(content.left + 4, content.top + 4), highlighted.pixel(content.left + 4, content.top + 4));
}

TEST_F(ButtonWindow, TheLabelIsDrawnInTheTextColour)
{
    const COLORREF green = 0x00FF00;
    RecordingButton* button = Add("WWW", RECT{10, 10, 90, 50});
    button->SetColor(CLRSEL_TEXT, &green);
    Show();
    const QImage image = button->GetView()->grab().toImage();
    int greenish = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // Smoothed edges blend the text with the fill, so only pixels that are clearly green
            // are counted.
            greenish += c.green() > 200 && c.red() < 80 && c.blue() < 80 ? 1 : 0;
        }
    }
    EXPECT_GT(greenish, 10);
}

// A bitmap button's picture comes only from the program's own pictures, by name; a label never names a file.
TEST_F(ButtonWindow, ABitmapButtonShowsOnlyAPictureOfTheProgramsOwn)
{
    // The icon map is global. The checks below are all EXPECT, which goes on after a failure, so
    // the map is put back in either case.
    const QList<RES_ICON_ENTRY> saved = g_pResIconMap;
    const int savedCount = g_nResIconCount;
    g_pResIconMap = {RES_ICON_ENTRY{"IDI_DOT", 0}};
    // The number of icons is kept apart from the list and has to match it.
    g_nResIconCount = 1;
    RecordingButton* known = Add("IDI_DOT", RECT{10, 10, 70, 50});
    // This label contains the known name inside a path; it must be compared as a whole and not be
    // opened as a file.
    RecordingButton* path = Add(":/icons/IDI_DOT.svg", RECT{80, 10, 140, 50});
    for (RecordingButton* button : {known, path})
        button->m_dwStyle |= BS_BITMAP;
    Show();
    // From 60 by 40 pixels that leaves 58 by 38.
    EXPECT_EQ(known->GetView()->DrawnIcon().size(), QSize(58, 38)) << "the button's size less 2 pixels";
    EXPECT_TRUE(path->GetView()->DrawnIcon().isNull());
    g_pResIconMap = saved;
    g_nResIconCount = savedCount;
}

TEST_F(ButtonWindow, TheScreenRectangleComesFromThePanelWindow)
{
    RecordingButton* button = Add("Play", RECT{10, 10, 70, 40});
    device.ShowPanel(&window, QRect(0, 0, 320, 260), kPanel);
    const QPoint origin = Panel()->mapToGlobal(QPoint(10, 10));
    // Argument 1 gives screen coordinates and 0 those of the panel; the size of 60 by 30 is the
    // same in both.
    EXPECT_EQ(button->GetLayoutRect(1), (RECT{origin.x(), origin.y(), origin.x() + 60, origin.y() + 30}));
    EXPECT_EQ(button->GetLayoutRect(0), (RECT{10, 10, 70, 40}));
}

// The current state shows pushed; in a group waiting to become its cluster's active member, inverted too.
TEST_F(ButtonWindow, TheCurrentStateShowsPushedAndInvertedWhileItsClusterWaits)
{
    auto* group = new CStateGroup;
    group->SetDevice(&device);
    device.AddItem(group);
    group->SetupWindow(&device, "", 0, RECT{0, 0, 200, 100}, 0, 0);
    auto* state = dynamic_cast<CStateButton*>(group->AddButton("", 0, RECT{10, 10, 70, 50}, -1, -1, -1));
    ASSERT_TRUE(state);
    Show();
    CUserButtonView* view = state->GetView();
    ASSERT_TRUE(view);
    // Grabbed in the released state first, so there is a picture to compare the pushed one with.
    state->SetCurrentState(0);
    const QImage released = view->grab().toImage();
    state->SetCurrentState(1);
    const QImage pushed = view->grab().toImage();
    EXPECT_NE(pushed, released);
    // Only the field is set; the grab paints again and reads it then.
    group->m_bClusterPending = 1;
    const QImage inverted = view->grab().toImage();
    const QColor middle(inverted.pixel(30, 30));
    const QColor before(pushed.pixel(30, 30));
    // The label is empty, so this point shows plain fill, and inverting turns a red value r into
    // 255 - r.
    EXPECT_EQ(middle.red(), 255 - before.red());
    EXPECT_EQ(pushed.pixel(1, 1), inverted.pixel(1, 1)) << "the frame stays";
}

TEST_F(ButtonWindow, ARightClickInLearnModeShowsTheButtonsMenuHighlightingTheButton)
{
    RecordingButton* button = Add("A", RECT{20, 20, 100, 60});
    Show();
    CUserButtonView* view = button->GetView();
    ASSERT_TRUE(view);
    // The event names the right button as the one let go, with no button still down, as Qt sends
    // it for a release.
    auto rightRelease = [view](Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)),
                          Qt::RightButton, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(view, &event);
    };
    rightRelease(Qt::NoModifier);
    EXPECT_FALSE(view->ContextMenu()) << "outside Learn Mode";
    host.learnMode = true;
    // Ctrl belongs to dragging in Learn Mode, so a right click with it opens no menu.
    rightRelease(Qt::ControlModifier);
    EXPECT_FALSE(view->ContextMenu()) << "with Ctrl";
    rightRelease(Qt::NoModifier);
    ASSERT_TRUE(view->ContextMenu());
    EXPECT_TRUE(button->m_bHighlight);
    view->ContextMenu()->close();
    // The highlight lasts as long as the menu is open and shows which button it acts on.
    EXPECT_FALSE(button->m_bHighlight);
    EXPECT_EQ(panels.guidance, (QList<std::pair<int, int>>{{3, 0}, {3, 4}}));
    // None of the three right releases may count as a click.
    EXPECT_TRUE(button->clicks.isEmpty());
}
