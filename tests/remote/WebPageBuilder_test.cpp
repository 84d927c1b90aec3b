/*
 * Checks how the device page for the browser is built: which device is shown, how the client's
 * reported size is read, how scale and font sizes follow from it, and the exact HTML, icons and
 * resources that result. Most tests fill a model with devices and buttons, set the client's size
 * and user agent on a CWebPageBuilder, and let BuildDevicePage write into a copy of the template.
 * The user agent and sizes must be set before that call, because it corrects the sizes and derives
 * the scale and the zoom class. Expected pixel values are worked out by hand from these inputs.
 */
#include "remote/WebPageBuilder.h"

#include "WebPageFixture.h"
#include "app/IconImages.h"
#include "panels/PanelGeometry.h"
#include "panels/StateGroup.h"
#include "platform/Guid.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{

// Contains both "Chrome" and "Safari", as Chrome's user agents do, and must still be taken for
// Chrome.
constexpr char kDesktopChrome[] = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                  "Chrome/120.0 Safari/537.36";

// The markup the build added after the template's head.
QByteArray Markup(const QByteArray& page)
{
    // Leaves out the template's own head and scripts, so a test can claim that "<script" is absent
    // from the built part. Without the marker indexOf gives -1, and mid(-1) returns the whole
    // page.
    return page.mid(page.indexOf("<DIV class='txt"));
}

// A wanted device that is hidden or does not exist gives way to the first visible one. The result
// 0 means that there is none to show.
TEST(WebPageDeviceChoice, TheWantedVisibleDeviceElseTheFirstVisibleOne)
{
    struct Case {
        const char* query;
        QList<WORD> flags; // of devices 1..n
        WORD expected;
    };
    const Case cases[] = {
        {"?device=2", {0, 0, 0}, 2},
        {"?device=3", {0, 0, 0}, 3},
        {"?device=0", {0, 0, 0}, 1},
        {"?device=99", {0, 0, 0}, 1},
        {"", {0, 0, 0}, 1},
        {"?device=2", {0, DEVF_NO_WEB, 0}, 1},
        {"?device=2", {0, DEVF_HIDE_OUTSIDE_LEARN, 0}, 1},
        {"?device=0", {DEVF_NO_WEB, 0, 0}, 2},
        {"?device=99", {DEVF_HIDE_OUTSIDE_LEARN, DEVF_NO_WEB, 0}, 3},
        {"?device=1", {DEVF_NO_WEB, DEVF_NO_WEB, DEVF_HIDE_OUTSIDE_LEARN}, 0},
        {"?device=1", {}, 0},
        // Browser numbers are held within 0..65535 before the choice, never folded into range.
        {"?device=65538", {0, 0, 0}, 1},
        {"?device=4294967298", {0, 0, 0}, 1},
        {"?device=-2", {0, 0, 0}, 1},
    };
    // Device numbers start at 1, in the order of the flags. 65538 is 65536 + 2 and 4294967298 is
    // 2^32 + 2: cut to 16 bits both would name device 2, but they must end at device 1, like any
    // number without a device.
    for (const Case& c : cases) {
        WebPageModel model;
        for (WORD flags : c.flags)
            model.AddDevice(QStringLiteral("D"))->m_wFlags = flags;
        EXPECT_EQ(CWebPageBuilder::ChooseDevice(model, QString::fromLatin1(c.query)), c.expected)
            << c.query << " with " << c.flags.size() << " devices";
    }
}

TEST(WebPageSizeReport, TheReportedSizeGoesIntoTheCookieAndComesBackFromIt)
{
    CWebPageBuilder builder;
    builder.ReadSizeReport("?clientWidth=1210&clientHeight=1010&clientMobile=0");
    EXPECT_EQ(builder.SizeCookie(), "clientWidth=1210 clientHeight=1010 clientMobile=0;");
    // A report changes just the values it names, so width 1210 and mobile 0 survive while the
    // height goes from 1010 to 700.
    builder.ReadSizeReport("?clientHeight=700");
    EXPECT_EQ(builder.SizeCookie(), "clientWidth=1210 clientHeight=700 clientMobile=0;") << "missing values are kept";

    // One reader is used for all three cookies, so values left from an earlier one would show.
    CWebPageBuilder reader;
    EXPECT_TRUE(reader.ReadSizeCookie("other=1; clientWidth=390 clientHeight=844 clientMobile=1"));
    EXPECT_EQ(reader.SizeCookie(), "clientWidth=390 clientHeight=844 clientMobile=1;");
    // Unlike a report, a cookie replaces all three values: the height 844 and mobile 1 read before
    // fall back to 0.
    EXPECT_TRUE(reader.ReadSizeCookie("clientWidth=390"));
    EXPECT_EQ(reader.SizeCookie(), "clientWidth=390 clientHeight=0 clientMobile=0;");
    // The width decides whether the cookie counts. Without it the result is false, and even the
    // height that was given reads as 0.
    EXPECT_FALSE(reader.ReadSizeCookie("clientHeight=844 clientMobile=1"));
    EXPECT_EQ(reader.SizeCookie(), "clientWidth=0 clientHeight=0 clientMobile=0;");
}

// Sizes are held within 0..16384 and the mobile flag within 0..1, by the same rules for a report
// and a cookie.
TEST(WebPageSizeReport, ReportedNumbersAreHeldToSaneRanges)
{
    struct Case {
        const char* report;
        const char* cookie;
    };
    // 16385 is one past the limit and becomes 16384. -4294967295 would turn into 1 if it wrapped
    // at 32 bits, but has to give 0. Reading stops at the first character that is no digit, so
    // 1234.5 gives 1234 and abc gives 0.
    const Case cases[] = {
        {"?clientWidth=99999999999999999999999&clientHeight=16385&clientMobile=7",
         "clientWidth=16384 clientHeight=16384 clientMobile=1;"},
        {"?clientWidth=-5&clientHeight=-4294967295&clientMobile=-1", "clientWidth=0 clientHeight=0 clientMobile=0;"},
        {"?clientWidth=1234.5&clientHeight= 800&clientMobile=1x", "clientWidth=1234 clientHeight=800 clientMobile=1;"},
        {"?clientWidth=abc&clientHeight=&clientMobile=", "clientWidth=0 clientHeight=0 clientMobile=0;"},
    };
    for (const Case& c : cases) {
        CWebPageBuilder report;
        report.ReadSizeReport(QString::fromLatin1(c.report));
        EXPECT_EQ(report.SizeCookie(), c.cookie) << c.report;
        CWebPageBuilder cookie;
        // Turns the report into cookie form: blanks for the ampersands, and the leading question
        // mark dropped.
        cookie.ReadSizeCookie(QByteArray(c.report).replace('&', ' ').mid(1));
        EXPECT_EQ(cookie.SizeCookie(), c.cookie) << "as a cookie: " << c.report;
    }
}

TEST(WebPageSizeReport, CookieValuesAreReadAsAtoiDoes)
{
    // Starts at -1 so that a 0 afterwards proves the call wrote it.
    qint64 value = -1;
    EXPECT_TRUE(CWebPageBuilder::GetCookieValue("a=1; clientWidth=+42px", "clientWidth=", &value));
    EXPECT_EQ(value, 42);
    // The result tells whether the name was found, not whether a number followed it: an empty
    // value gives true and 0.
    EXPECT_TRUE(CWebPageBuilder::GetCookieValue("clientWidth=", "clientWidth=", &value));
    EXPECT_EQ(value, 0);
    value = -1;
    // A missing name gives false but still sets the value to 0, so callers never see the old
    // content.
    EXPECT_FALSE(CWebPageBuilder::GetCookieValue("", "clientWidth=", &value));
    EXPECT_EQ(value, 0);
}

class WebPageScale : public WebPageTest
{
};

// The scale is in thousandths: the smaller of the width scale and the height scale, and on a
// desktop also at most the larger of 1000 and 450000 / panel width.
TEST_F(WebPageScale, DesktopPagesAreNeverEnlargedBeyondAPanelOf450Pixels)
{
    struct Case {
        UINT width, height, mobile;
        QSize panel;
        UINT scale;
    };
    // First row: 1210 - 10 leaves 1200 pixels, and 1200 * 1000 / 400 = 3000. In height 1010 - 10
    // leaves 1000, less 50 for the header and 5 for the gap, and 945 * 1000 / 600 = 1575. The
    // limit 450000 / 400 = 1125 is the smallest and wins.
    const Case cases[] = {
        {1210, 1010, 0, {400, 600}, 1125}, // ws 3000, hs 1575, limit 1125
        {1210, 1010, 0, {800, 600}, 1000}, // ws 1500, hs 1575, limit 1000
        {610, 1010, 0, {800, 600}, 750},   // the width decides
        {1210, 400, 0, {800, 600}, 608},   // the height decides: (390 - 20 - 5) / 600
        {390, 844, 1, {400, 600}, 975},    // mobile: no limit, the smaller of 975 and 1328
        {2000, 3000, 1, {400, 600}, 4742}, // mobile: enlarged as far as the height allows
    };
    for (const Case& c : cases) {
        SetPanel(c.panel);
        CWebPageBuilder builder;
        builder.m_nClientWidth = c.width;
        builder.m_nClientHeight = c.height;
        builder.m_nClientMobile = c.mobile;
        // Each case needs a fresh template, since BuildDevicePage changes the page it is given.
        QByteArray page = Template();
        builder.BuildDevicePage(model, 1, page);
        EXPECT_EQ(builder.m_nWebScale, c.scale) << c.width << "x" << c.height << " mobile " << c.mobile;
    }
}

TEST_F(WebPageScale, TinyWindowsAndEmptyPanelsGiveScaleZeroNotWrappedSizes)
{
    CWebPageBuilder builder;
    // 5 - 10 and 3 - 10 would wrap to huge values in the unsigned fields; they have to stop at 0,
    // which makes the scale 0 too.
    builder.m_nClientWidth = 5; // less than the desktop correction of 10
    builder.m_nClientHeight = 3;
    QByteArray page = Template();
    builder.BuildDevicePage(model, 1, page);
    EXPECT_EQ(builder.m_nClientWidth, 0u);
    EXPECT_EQ(builder.m_nClientHeight, 0u);
    EXPECT_EQ(builder.m_nWebScale, 0u);

    builder.m_nClientWidth = 1000;
    builder.m_nClientHeight = 1000;
    // With a panel of 1 x 1 the width gives 1000000 and the height (1000 - 50 - 5) * 1000 =
    // 945000, so the desktop limit of 450000 decides. On a mobile there is no limit, and the
    // height's 945000 remains.
    EXPECT_EQ(builder.ComputePageScale(0, 0, 50), 450000u) << "a panel of 0 pixels is taken as 1, never divided by";
    builder.m_nClientMobile = 1;
    EXPECT_EQ(builder.ComputePageScale(0, 0, 50), 945000u);
    SetPanel({0, 0});
    // The panel rectangle itself is also kept at 1 x 1 or more, so code that divides by it does
    // not meet a 0.
    EXPECT_EQ(CWebPageBuilder::GetPanelRect().right, 1);
    EXPECT_EQ(CWebPageBuilder::GetPanelRect().bottom, 1);
}

TEST(WebPageBrowser, TheUserAgentSetsCorrectionsAndZoomClass)
{
    struct Case {
        const char* agent;
        UINT mobile;
        int widthCorrection, heightCorrection;
        const char* zoom;
        int browser;
    };
    // The mobile flag comes from the size report, not from the user agent, so each row sets it
    // separately. The Firefox rows on Android show that the corrections differ between user agents
    // even within one browser, and the iPhone's Safari is the one with the class nozoomS.
    const Case cases[] = {
        {kDesktopChrome, 0, 10, 10, "", WEBBROWSER_CHROME},
        {"Mozilla/5.0 (Windows NT 10.0; rv:120.0) Gecko/20100101 Firefox/120.0", 0, 10, 10, "", WEBBROWSER_FIREFOX},
        {"Mozilla/5.0 (Linux; Android 13) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36", 1, 0, 0, "nozoom",
         WEBBROWSER_CHROME},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0) AppleWebKit/605.1.15 Version/17.0 Mobile Safari/604.1", 1, 0, 0,
         "nozoomS", WEBBROWSER_SAFARI},
        {"Mozilla/5.0 (Android 7.1; Mobile; rv:68.0) Gecko/68.0 Firefox/68.0", 1, -212, -282, "nozoom",
         WEBBROWSER_FIREFOX},
        {"Mozilla/5.0 (Android 12; Mobile; rv:120.0) Gecko/120.0 Firefox/120.0", 1, 100, 0, "nozoom",
         WEBBROWSER_FIREFOX},
        {"Mozilla/5.0 (Linux; Android 14; Pixel 8) Gecko/120.0 Firefox/120.0", 1, 0, 0, "nozoom", WEBBROWSER_FIREFOX},
        {"", 1, 0, 0, "nozoom", WEBBROWSER_OTHER},
    };
    for (const Case& c : cases) {
        // This is a plain test without the fixture, so each case makes its own panel, model and
        // template.
        WebPagePanel panel;
        CWebPageBuilder builder;
        builder.SetUserAgent(c.agent);
        builder.m_nClientMobile = c.mobile;
        builder.m_nClientWidth = 500;
        builder.m_nClientHeight = 800;
        QByteArray page = panel.Template();
        builder.BuildDevicePage(panel.model, 1, page);
        EXPECT_EQ(builder.m_nWebBrowser, c.browser) << c.agent;
        EXPECT_EQ(builder.m_nWidthCorrection, c.widthCorrection) << c.agent;
        EXPECT_EQ(builder.m_nHeightCorrection, c.heightCorrection) << c.agent;
        EXPECT_EQ(builder.m_strZoomClass, c.zoom) << c.agent;
        // The correction is subtracted, so a negative one enlarges the page: 500 + 212 = 712 wide
        // and 800 + 282 = 1082 high in the old Firefox row, but 500 - 100 = 400 in the next.
        EXPECT_EQ(builder.m_nClientWidth, UINT(500 - c.widthCorrection)) << c.agent;
        EXPECT_EQ(builder.m_nClientHeight, UINT(800 - c.heightCorrection)) << c.agent;
    }
}

// An item whose label font is a given height.
class FontItem : public CQuilvaneButton
{
public:
    // A fixed height keeps the expected sizes independent of the fonts installed on the machine.
    explicit FontItem(int height) : m_height(height) {}
    int GetFontHeight() override { return m_height; }

private:
    int m_height;
};

TEST(WebPageFont, DesktopPagesBelowFullScaleShrinkFontsLessThanTheirPanel)
{
    struct Case {
        UINT scale, mobile;
        int fontHeight, itemHeight;
        UINT expected;
    };
    // The rows at scale 800 and 500 both calculate with 900. At scale 800 the same font of 16
    // gives 9 on a desktop but 14 (14.4 rounded) on a mobile, which skips the further division. At
    // 500 the divisor is (2500 - 500 - 900) * 2 = 2200, and 18000 / 2200 gives 8.
    const Case cases[] = {
        {1000, 0, 16, 40, 16}, // full scale: the font as it is
        {1125, 0, 16, 40, 18}, // enlarged with the page
        {800, 0, 16, 40, 9},   // 16 * 900 / ((2500 - 800 - 900) * 2)
        {800, 1, 16, 40, 14},  // mobile: 16 * 900 / 1000
        {500, 0, 20, 40, 8},   // 20 * 900 / 2200
        {1000, 0, 30, 20, 18}, // the item's height less 2 is the limit
        {1000, 0, 30, 1, 30},  // an item lower than 2 pixels gives no limit (the comparison is unsigned)
    };
    for (const Case& c : cases) {
        CWebPageBuilder builder;
        builder.m_nWebScale = c.scale;
        builder.m_nClientMobile = c.mobile;
        FontItem item(c.fontHeight);
        // The item's height is taken from this rectangle: 20 - 2 = 18 cuts a font of 30 to 18,
        // while 1 - 2 wraps to a huge unsigned number and so cuts nothing.
        EXPECT_EQ(builder.ComputeFontSize(&item, RECT{0, 0, 50, c.itemHeight}), c.expected)
            << "scale " << c.scale << " mobile " << c.mobile << " font " << c.fontHeight;
    }
    // No item is allowed and gives size 0.
    EXPECT_EQ(CWebPageBuilder().ComputeFontSize(nullptr, RECT{0, 0, 50, 40}), 0u);
}

class WebPageMarkup : public WebPageTest
{
protected:
    // Builds the page for one device with a new builder, so nothing carries over between calls. On
    // a desktop the scale is exactly 1000, and pixel values in the markup match panel units. With
    // mobile set the limit is gone and the page is enlarged, so the mobile tests compare just
    // parts that do not scale.
    QByteArray Build(UINT mobile = 0, const char* agent = kDesktopChrome, WORD device = 1)
    {
        CWebPageBuilder builder;
        builder.SetUserAgent(agent);
        builder.m_nClientWidth = 1210; // scale 1000 with the 800 x 600 panel
        builder.m_nClientHeight = 1010;
        builder.m_nClientMobile = mobile;
        QByteArray page = Template();
        EXPECT_TRUE(builder.BuildDevicePage(model, device, page));
        return page;
    }
};

TEST_F(WebPageMarkup, APlainButtonShowsItsLinesAndIsRegisteredUnderItsGuid)
{
    CUserButton* button = AddButton(*device, "Play\nPause", RECT{30, 24, 90, 48});
    // Windows colours hold blue in the high byte and red in the low one, so 0x00332211 appears in
    // CSS as #112233 and 0x00FFEEDD as #ddeeff.
    const COLORREF fill = 0x00332211;
    const COLORREF text = 0x00FFEEDD;
    button->SetColor(CLRSEL_FILL, &fill);
    button->SetColor(CLRSEL_TEXT, &text);
    const QByteArray page = Build();

    // The build hands each button it draws to the model. The page names the button by its GUID,
    // both as the element's ID and as the argument of ClickIt.
    ASSERT_EQ(model.registered, QList<CObject*>{button});
    const QByteArray guid = GuidToText(button->m_aGuid).toLatin1();
    // The button is 24 pixels high, and the font may take its height less 2, so 22 at most.
    const UINT font = std::min(button->GetFontHeight(), 22);
    // The button is drawn one pixel inside its rectangle on each side: 30,24 to 90,48 becomes left
    // 31, top 25, width 58 and height 22. The blank in ' unpushed' follows the zoom class, which
    // is empty on a desktop.
    EXPECT_TRUE(page.contains("<BUTTON type='button' name='BTN' class=' unpushed' CONTENTEDITABLE='false' ID='" + guid +
                              "'ONCLICK=ClickIt('" + guid +
                              "') LANGUAGE='JavaScript' HIDEFOCUS='true' STYLE='position:absolute;"
                              "word-wrap:break-word;border-radius:4px;border-width:thin;left:31px;top:25px;width:58px;"
                              "height:22px;background-color:#112233;color:#ddeeff;font-size:" +
                              QByteArray::number(font) +
                              "px;padding-left:0px;padding-top:0px;padding-right:0px;padding-bottom:0px'><div "
                              "class='txt' STYLE='margin-top:0px;line-height:1'>Play<BR>Pause</div></BUTTON>"))
        << page.toStdString();
}

TEST_F(WebPageMarkup, TheHeaderChooserAndPanelFollowTheWindowAndTheDevices)
{
    // The hidden device takes number 2, so the next one is 3. The chooser has to offer the values
    // 1 and 3: they are device numbers, not positions in the list.
    model.AddDevice("Hidden")->m_wFlags = DEVF_NO_WEB;
    const COLORREF background = 0x00405060;
    model.AddDevice("Amp & \"Tuner\"")->SetColor(CLRSEL_FILL, &background);
    const QByteArray page = Build(0, kDesktopChrome, 3);

    // hh = 5 % of 1000, hf = 3/4 of it; the panel is 801 x 601 at scale 1000.
    EXPECT_TRUE(page.contains("<DIV class='txt ' NAME='QVN4' STYLE='position:relative;left:0px;top:0px;height:50px;"
                              "width:801px;margin-left:auto;margin-right:auto'><DIV class='' STYLE='position:relative;"
                              "left:0px;top:0px;float:left'><IMG STYLE='float:left;height:50px' "
                              "SRC='/QVN4Web/Images/IMG_003_002.png' / ><strong><span STYLE='font-size:38px;"
                              "vertical-align:top'>&nbspQVN4&nbsp</span></strong></DIV><SELECT SIZE='1' "
                              "ONCHANGE='SelDevice()' ID='oSelect' NAME='Devices' STYLE='height:50px;font-size:38px;"
                              "position:relative;vertical-align:top;margin-left:2px;width:auto;max-width:50%'>"
                              "<OPTION  value='1'>TV</OPTION><OPTION selected value='3'>Amp &amp; &quot;Tuner&quot;"
                              "</OPTION></SELECT><BUTTON ID='status' type='button' class='statusRed' "
                              "onclick='statusClick()' STYLE='position:relative;float:right;font-size:38px;"
                              "height:50px;margin: 0px 0px 0px 0px;padding: 0px 0px 0px 0px;border-radius:7px'>Link"
                              "</BUTTON></DIV>"))
        << page.toStdString();
    EXPECT_FALSE(page.contains("Hidden")) << "a device hidden from the web is not offered";
    // The top of 5px is the gap that the height scale sets aside under the header. The colour
    // 0x00405060 turns into #605040 because its bytes are in Windows order.
    EXPECT_TRUE(page.contains("<DIV class='' ID='QVN4DEV' STYLE='position:relative;left:0px;top:5px;width:801px;"
                              "height:601px;margin-left:auto;margin-right:auto;background-color:#605040;"
                              "font:caption'>"))
        << page.toStdString();
}

TEST_F(WebPageMarkup, TheTemplatesLastLineGivesWayToTheFinishedPanel)
{
    AddButton(*device, "Mute");
    const QByteArray page = Build();
    // What comes before the marker "No Devices!" stays byte for byte; the marker and what follows
    // it are replaced by the panel, which brings its own closing tags.
    EXPECT_TRUE(page.startsWith(Template().left(Template().indexOf("No Devices!"))));
    EXPECT_FALSE(page.contains("No Devices!"));
    EXPECT_TRUE(page.endsWith("</BUTTON></DIV></body></html>")) << page.right(200).toStdString();

    // Without the marker nothing can be cut off, so the panel is appended after the whole
    // template.
    QByteArray noMarker = "<html><body>Something else</body></html>";
    CWebPageBuilder builder;
    builder.BuildDevicePage(model, 1, noMarker);
    EXPECT_TRUE(noMarker.startsWith("<html><body>Something else</body></html><DIV class='txt"))
        << "a template without the last line stays whole";
}

TEST_F(WebPageMarkup, AStateGroupDrawsItsCurrentStatePushed)
{
    auto* group = new CStateGroup;
    group->SetDevice(device);
    device->AddItem(group);
    group->SetupWindow(device, "Input", WS_BORDER, RECT{20, 20, 300, 100}, 0, 0);
    // The three buttons lie side by side, 50 pixels wide and 60 apart: 10..60, 70..120 and
    // 130..180.
    for (int i = 0; i < 3; ++i)
        group->AddButton(QStringLiteral("S%1").arg(i), 0, RECT{10 + 60 * i, 30, 60 + 60 * i, 70}, -1, -1, -1);
    auto* second = dynamic_cast<CStateButton*>(group->GetItemAt(1));
    // Set before the page is built, since the markup shows the states as they are at that moment.
    // Just the middle button is on.
    for (int i = 0; i < 3; ++i)
        dynamic_cast<CStateButton*>(group->GetItemAt(i))->SetCurrentState(i == 1);

    const QByteArray markup = Markup(Build());
    // A state group is kind 2, where a plain button group is kind 1.
    EXPECT_EQ(CWebPageBuilder::GetItemKind(group), 2);
    EXPECT_TRUE(markup.contains("<DIV class='' STYLE='position:absolute;border-radius:3px;border-style:solid;"
                                "border-width:1px;text-align:center; left:21px;top:21px;width:278px;height:78px;"))
        << markup.toStdString();
    // The search text includes the opening quote and the blank, so "pushed" is not also counted
    // inside "unpushed".
    EXPECT_EQ(markup.count("name='STB' class=' pushed'"), 1);
    EXPECT_EQ(markup.count("name='STB' class=' unpushed'"), 2);
    EXPECT_TRUE(markup.contains("ID='" + GuidToText(second->m_aGuid).toLatin1() + "'"));
    // Just the three buttons are registered; the group around them is not.
    EXPECT_EQ(model.registered.size(), 3);
    EXPECT_TRUE(markup.contains("S2</div></BUTTON></DIV></DIV></body></html>")) << "children inside the group";
}

TEST_F(WebPageMarkup, GroupsNestTheirChildrenAtTheirOwnPositions)
{
    // The label has a line break because groups keep it as it is, whereas a button's label gets
    // <BR>.
    CButtonGroup* outer = AddGroup(*device, "Outer\nGroup", RECT{20, 20, 400, 300});
    CButtonGroup* inner = AddGroup(*outer, "Inner", RECT{10, 30, 200, 150});
    AddButton(*inner, "Deep", RECT{5, 20, 55, 40});
    const QByteArray markup = Markup(Build());
    EXPECT_EQ(CWebPageBuilder::GetItemKind(outer), 1);
    EXPECT_EQ(CWebPageBuilder::GetItemKind(outer->GetItemAt(0)), 1);
    EXPECT_TRUE(markup.contains("'>Outer\nGroup</div><DIV class='' STYLE='position:absolute;border-radius:3px;"
                                "border-style:solid;border-width:1px;text-align:center; left:11px;top:31px;"))
        << "a group's label keeps its line break; the inner group sits at its place in the outer: "
        << markup.toStdString();
    // Positions count from the enclosing group, as absolute positioning in HTML does: the button
    // at 5,20 is written as 6,21, without adding the offsets of the inner or outer group.
    EXPECT_TRUE(markup.contains("left:6px;top:21px;width:48px;height:18px;"));
    // The three closing DIVs end the inner group, the outer group and the panel, in that order.
    EXPECT_TRUE(markup.contains(">Deep</div></BUTTON></DIV></DIV></DIV></body></html>"));
}

TEST_F(WebPageMarkup, AnIconButtonShowsItsPictureAndItsJoinedLabelAsTheTooltip)
{
    CUserButton* sized = AddIconButton(*device, "Vol\nUp", RECT{10, 10, 110, 110}, 3, 5);
    const COLORREF text = 0x000000FF; // red
    sized->SetColor(CLRSEL_TEXT, &text);
    // Size -1 leaves the choice to the button, and the picture's address must then carry the size
    // that was chosen, not -1.
    CUserButton* fitted = AddIconButton(*device, "Fit", RECT{200, 10, 240, 50}, -2, -1);
    const QByteArray markup = Markup(Build());

    // The 96-pixel icon is lower than the button less 4; the picture is 2 pixels lower than that.
    EXPECT_TRUE(markup.contains(" TITLE='VolUp'><div class='ico' STYLE='height:94px;font-size:5px'><IMG "
                                "SRC='/QVN4Web/Images/IMG_3_5_0000ff.png' HEIGHT='94px' STYLE='position:relative;"
                                "vertical-align:middle'/></div></BUTTON>"))
        << markup.toStdString();
    // A 40-pixel button fits icon size 2 (32 pixels).
    EXPECT_EQ(fitted->GetBestIconSize(), 2);
    EXPECT_TRUE(markup.contains(" TITLE='Fit'><div class='ico' STYLE='height:30px;font-size:5px'><IMG "
                                "SRC='/QVN4Web/Images/IMG_-2_2_"))
        << markup.toStdString();
    // The label of an icon button appears just as the tooltip, with its lines joined without a
    // blank, and never on the button's face.
    EXPECT_FALSE(markup.contains("Vol<BR>Up"));
}

TEST_F(WebPageMarkup, BrowserDependentBordersAndMargins)
{
    // The label's margin is -3px just for Firefox on a desktop; Firefox on a mobile gets 0px, like
    // Chrome. The border is "normal" on a mobile and "thin" on a desktop.
    AddButton(*device, "X");
    EXPECT_TRUE(
        Build(1, "Mozilla/5.0 (Linux; Android 13) Chrome/120.0 Mobile Safari/537.36").contains("border-width:normal;"));
    EXPECT_TRUE(Build(0, kDesktopChrome).contains("border-width:thin;"));
    EXPECT_TRUE(Build(0, "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0")
                    .contains("STYLE='margin-top:-3px;line-height:1'>X</div>"));
    EXPECT_TRUE(Build(1, "Mozilla/5.0 (Android 12; Mobile; rv:120.0) Gecko/120.0 Firefox/120.0")
                    .contains("STYLE='margin-top:0px;line-height:1'>X</div>"));
}

TEST_F(WebPageMarkup, NamesAndLabelsCannotBreakOutOfTheMarkup)
{
    // The names carry quotes as well as tags, because the attributes in the markup stand in single
    // quotes and an unescaped one would end them early.
    device->SetName("Bob's <script>alert(1)</script>");
    AddButton(*device, "<script>alert('x')</script>\n\"quoted\" & more");
    AddIconButton(*device, "it's\n<b>", RECT{100, 100, 150, 150}, 3, 2);
    AddGroup(*device, "<img src=x onerror=alert(2)>", RECT{300, 300, 400, 400});
    model.AddDevice(QString::fromUtf8("K\u00fcche \u2603"));
    const QByteArray markup = Markup(Build());

    EXPECT_FALSE(markup.contains("<script")) << markup.toStdString();
    // The search minds letter case: the builder writes its own picture tag as <IMG, so a
    // lower-case <img could come only from a name.
    EXPECT_FALSE(markup.contains("<img")) << markup.toStdString();
    EXPECT_FALSE(markup.contains("<b>"));
    EXPECT_TRUE(markup.contains(">Bob&#39;s &lt;script&gt;alert(1)&lt;/script&gt;</OPTION>"));
    EXPECT_TRUE(markup.contains(
        ">&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;<BR>&quot;quoted&quot; &amp; more</div></BUTTON>"));
    EXPECT_TRUE(markup.contains(" TITLE='it&#39;s&lt;b&gt;'>"));
    EXPECT_TRUE(markup.contains(">&lt;img src=x onerror=alert(2)&gt;</div>"));
    // Characters outside ASCII become decimal references: U+00FC is 252 and U+2603 is 9731.
    EXPECT_TRUE(markup.contains(">K&#252;che &#9731;</OPTION>")) << "the page stays ASCII whatever the names";
    for (char c : markup)
        ASSERT_LT(uchar(c), 0x80);
}

TEST_F(WebPageMarkup, LongLabelsAreNeverCutShort)
{
    const QString label = QString(3000, QLatin1Char('x'));
    AddButton(*device, label);
    // The second button shows that the markup after the long label is complete too.
    AddButton(*device, "after");
    const QByteArray markup = Markup(Build());
    EXPECT_TRUE(markup.contains(">" + label.toLatin1() + "</div></BUTTON>"));
    EXPECT_TRUE(markup.endsWith(">after</div></BUTTON></DIV></body></html>"));
}

TEST_F(WebPageMarkup, NoDeviceLeavesTheTemplateAsItIs)
{
    QByteArray page = Template();
    CWebPageBuilder builder;
    // True does not mean that a panel was drawn: with no device 5 the page keeps its "No Devices!"
    // line, and that counts as success.
    EXPECT_TRUE(builder.BuildDevicePage(model, 5, page));
    EXPECT_EQ(page, Template());
}

class WebPageIcons : public WebPageTest
{
protected:
    // Asks for one picture and checks whether bytes come back; gives the decoded image, or a null
    // one where none is expected.
    QImage Render(const QByteArray& url, bool expected = true)
    {
        // Filled beforehand, so that a refused picture must empty the buffer and not just leave it
        // alone.
        QByteArray png = "left over";
        EXPECT_EQ(bool(CWebPageBuilder::RenderIconPng(model, url, png)), expected) << url.toStdString();
        if (!expected) {
            EXPECT_TRUE(png.isEmpty());
            return {};
        }
        EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        return QImage::fromData(png, "PNG");
    }
};

TEST_F(WebPageIcons, ThePictureNameGivesIconSizeAndTint)
{
    // The numbers in a picture's name are decimal with optional leading zeros, so 003_005 is icon
    // 3 at size index 5, which is 96 pixels.
    const QImage plain = Render("/QVN4Web/Images/IMG_003_005.png");
    ASSERT_EQ(model.asked.size(), 1);
    EXPECT_EQ(model.asked[0], qMakePair(3, 5)) << "icon 3 at size index 5";
    EXPECT_EQ(plain.size(), QSize(96, 96));
    // Both images are brought to one pixel format first, as QImage treats images of different
    // formats as unequal.
    const QImage source = model.GetIcon(3, 5).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(plain.convertToFormat(QImage::Format_ARGB32), source) << "colour 0 leaves the pixels as they are";

    const QImage tinted = Render("/QVN4Web/Images/IMG_3_0_0000ff.png").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tinted.size(), QSize(16, 16));
    // Guards the loop below: if the picture had no opaque pixel at all, its colour check would
    // never run and the test would prove nothing.
    bool anyOpaque = false;
    for (int y = 0; y < tinted.height(); ++y) {
        for (int x = 0; x < tinted.width(); ++x) {
            if (qAlpha(tinted.pixel(x, y)) == 255) {
                anyOpaque = true;
                EXPECT_EQ(qRed(tinted.pixel(x, y)), 255) << "the Windows colour 0000ff is red";
            }
        }
    }
    EXPECT_TRUE(anyOpaque);
    EXPECT_EQ(Render("/QVN4Web/Images/IMG_1_6.png").size(), QSize(128, 128));
    EXPECT_EQ(Render("/QVN4Web/Images/IMG_2_1_.png").size(), QSize(48, 48)) << "24-pixel requests get 48 pixels";
}

TEST_F(WebPageIcons, UnknownPicturesGiveNoBytes)
{
    // Size index 6 is the last, so 7 has no picture. 65537 is 65536 + 1 and would read as the
    // valid size 1 if it were cut to 16 bits.
    Render("/QVN4Web/Images/IMG_3_7.png", false);
    Render("/QVN4Web/Images/IMG_3_65537.png", false);
    Render("/QVN4Web/Images/IMG_-1_2.png", false);
    Render("/QVN4Web/Images/IMG_99_2.png", true); // an unknown code shows the program's main icon
    // Forgets the requests made so far, so the list can prove that none of the following names
    // reaches the icons.
    model.asked.clear();
    // Numbers past their range are no picture, and the icons are never asked for them.
    for (const char* pszUrl :
         {"/QVN4Web/Images/IMG_2147483647", "/QVN4Web/Images/IMG_-2147483648_2.png", "/QVN4Web/Images/IMG_65536_2.png",
          "/QVN4Web/Images/IMG_-65536_2.png", "/QVN4Web/Images/IMG_99999999999999999999_2.png",
          "/QVN4Web/Images/IMG_3_2_100000000.png"})
        Render(pszUrl, false);
    EXPECT_TRUE(model.asked.isEmpty());
    // 65535 and -65535 are the outermost icon numbers still accepted, and ffffffff is the highest
    // colour; one more in each makes the names refused above.
    Render("/QVN4Web/Images/IMG_65535_2.png", true);
    Render("/QVN4Web/Images/IMG_-65535_2_ffffffff.png", true);
    model.asked.clear();
    Render("/QVN4Web/Images/other.png", true);
    EXPECT_EQ(model.asked.value(0), qMakePair(0, 0)) << "missing parts read as 0";
}

TEST(WebPageResources, TheResourcesAreThereAndUnicodeOnesBecomeNarrowText)
{
    QByteArray page;
    // An unknown resource number gives false and an empty page.
    EXPECT_FALSE(CWebPageBuilder::LoadHtmlResource(9999, page));
    EXPECT_TRUE(page.isEmpty());

    ASSERT_TRUE(CWebPageBuilder::LoadHtmlResource(IDR_HTML_DEVICE_PAGE, page));
    EXPECT_TRUE(page.trimmed().endsWith("\nNo Devices!</body></html>"));
    // The built markup calls ClickIt, SelDevice and statusClick by name and uses the classes for
    // pushed and status buttons, so the template has to keep these names or the page stops
    // working.
    for (const char* text : {"<title>Quilvane2</title>",
                             "name=\"mobile-web-app-capable\" content=\"yes\"",
                             "href=\"/QVN4Web/manifest.json\"",
                             "href=\"/QVN4Web/Images/IMG_003_002.png\"",
                             "function ClickIt(id)",
                             "function GetState()",
                             "function SelDevice()",
                             "function disconnect()",
                             "function statusClick()",
                             "function doResize()",
                             "function firstLoad()",
                             "onresize=\"doResize()\"",
                             "onload=\"firstLoad()\"",
                             "onunload=\"disconnect()\"",
                             "\"MSXML2.XMLHTTP.3.0\"",
                             "alert(\"AJAX (XMLHTTP) not supported.\")",
                             "\"/QVN4Web?Click=\" + id",
                             "\"/QVN4Web?ButtonState=\" + ",
                             "\"/QVN4Web?ButtonState=Quit\"",
                             "\"/QVN4Web/ShowDevice?device=\" + ",
                             "\"/QVN4Web/DetectSize\"",
                             "button.pushed",
                             "sepia(40%)",
                             "button.statusGreen",
                             "button.statusRed",
                             ".nozoomS",
                             "touch-action: manipulation",
                             ".nozoom",
                             "touch-action: none",
                             "div.ico { margin-top: -1px; }"})
        EXPECT_TRUE(page.contains(text)) << text;
    for (char c : page)
        ASSERT_LT(uchar(c), 0x80) << "the template is ASCII";

    ASSERT_TRUE(CWebPageBuilder::LoadHtmlResource(IDR_HTML_DETECT_SIZE, page));
    for (const char* text : {"<title>Quilvane2</title>", "\"/QVN4Web/DetectSizeOK?clientWidth=\"", "\"&clientHeight=\"",
                             "\"&clientMobile=0\"", "\"&clientMobile=1\"", "devicePixelRatio"})
        EXPECT_TRUE(page.contains(text)) << text;

    ASSERT_TRUE(CWebPageBuilder::LoadHtmlResource(IDR_HTML_MANIFEST, page));
    // Parsing works just when the page holds the manifest alone, so this also shows that loading
    // replaces the earlier content. If it fails the object is empty, and the comparisons below
    // fail with it.
    const QJsonObject manifest = QJsonDocument::fromJson(page).object();
    EXPECT_EQ(manifest["short_name"].toString(), "Quilvane2");
    EXPECT_EQ(manifest["name"].toString(), "Quilvane2 Web App");
    EXPECT_EQ(manifest["description"].toString(), "Quilvane2 Remote Access");
    EXPECT_EQ(manifest["start_url"].toString(), "/QVN4Web");
    EXPECT_EQ(manifest["display"].toString(), "standalone");
    EXPECT_EQ(manifest["orientation"].toString(), "portrait");
    EXPECT_EQ(manifest["scope"].toString(), "/QVN4Web");
    const QJsonObject icon = manifest["icons"].toArray().at(0).toObject();
    // The name asks for size index 5, which must agree with the 96x96 stated next.
    EXPECT_EQ(icon["src"].toString(), "/QVN4Web/Images/IMG_003_005.png");
    EXPECT_EQ(icon["sizes"].toString(), "96x96");
    EXPECT_EQ(icon["type"].toString(), "image/png");

    // A UTF-16 text with its byte order mark: 2 bytes for the mark and 2 for each of the four
    // characters. The length is given because the zero bytes would otherwise end the string early.
    const QByteArray utf16("\xFF\xFE<\0p\0>\0\xFC\0", 10);
    // The narrow text is in the local encoding, so the expected value is converted the same way
    // and does not depend on the locale.
    EXPECT_EQ(CWebPageBuilder::HtmlResourceText(utf16), QString::fromUtf8("<p>\u00fc").toLocal8Bit());
    // Without a byte order mark the bytes are taken as narrow text already, up to the first zero.
    EXPECT_EQ(CWebPageBuilder::HtmlResourceText(QByteArray("<p>\0rest", 8)), "<p>");
}

} // namespace
