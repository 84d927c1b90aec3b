/*
 * Builds the HTML page that shows one device's buttons in a browser, and renders the icon pictures
 * the page refers to. The window size, from a query report or a cookie, and the user agent are
 * object state that must be set before BuildDevicePage. That method derives pixel corrections and
 * a page scale in thousandths from them, then walks the device's items, going down into groups,
 * and appends HTML to the caller's byte array. User buttons carry their GUID as element id, by
 * which RegisterByGuid finds them again. Picture names hold icon, size and colour, which
 * RenderIconPng reads back.
 */
#include "remote/WebPageBuilder.h"

#include "app/IconBitmap.h"
#include "app/IconImages.h"
#include "app/Quilvane2Dlg.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "platform/Guid.h"
#include "platform/MulDiv.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace
{

constexpr char kDeviceKey[] = "?device=";
constexpr char kLastLine[] = "No Devices!</body></html>";
// Without the terminating zero, so that it can be used as a distance within the page.
constexpr qsizetype kLastLineLength = sizeof(kLastLine) - 1;
constexpr qsizetype kReportMaxChars = 259;
constexpr int kResourceMaxChars = 1000;
// Icon codes of picture names are held to 16 bits either way, far past any icon table.
constexpr qint64 kMaxIconCode = 0xFFFF;

// printf into a byte array as long as the text needs: a fragment is never cut short.
__attribute__((format(printf, 1, 2))) QByteArray Format(const char* pszFormat, ...)
{
    // The first vsnprintf only measures and uses up its argument list, so the second needs the
    // copy. The extra byte in the second call is the terminator's place, which QByteArray keeps
    // behind its data. A failed measurement gives empty text.
    va_list args;
    va_start(args, pszFormat);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, pszFormat, args);
    va_end(args);
    QByteArray text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), size_t(text.size()) + 1, pszFormat, again);
    va_end(again);
    return text;
}

// atoi's reading of the text at pos (blanks, a sign, digits), held within 64 bits.
qint64 ReadDecimal(const QByteArray& text, qsizetype pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    qint64 value = 0;
    // Below this limit another digit cannot overflow. Once the value has been set to the maximum
    // it stays there, however many digits follow, and its negation still fits.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 10 - 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = value < kLimit ? value * 10 + (text[pos] - '0') : std::numeric_limits<qint64>::max();
    return negative ? -value : value;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Hexadecimal digits at pos; a value past 32 bits reads as 2^32.
quint64 ReadHex(const QByteArray& text, qsizetype pos)
{
    quint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigit(text[pos]);
        if (digit < 0)
            break;
        // Held at every digit, so a long run cannot wrap round to a small valid number. The result
        // 2^32 is the mark that RenderIconPng refuses.
        value = std::min<quint64>(value * 16 + uint(digit), 0x100000000);
    }
    return value;
}

// Clamped while still 64 bits wide: narrowing first would turn 2^32 + 5 into 5. Negative sizes
// become 0.
UINT ClampPixels(qint64 value)
{
    return UINT(std::clamp<qint64>(value, 0, kMaxClientPixels));
}

UINT ClampMobile(qint64 value)
{
    return UINT(std::clamp<qint64>(value, 0, 1));
}

// Pixels less a correction (which may be negative), never below 0.
UINT Corrected(UINT nPixels, int nCorrection)
{
    // The subtraction is signed and wide because the pixels are unsigned: 5 less 10 gives 0 rather
    // than a huge number, and 400 less -212 gives 612.
    return UINT(std::max<qint64>(qint64(nPixels) - nCorrection, 0));
}

// A Windows colour (red in the low byte) as the page writes colours: red, green, blue from high to low.
unsigned PageColor(COLORREF color)
{
    // For example 0x332211, with red 0x11 in the low byte, becomes 0x112233.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

COLORREF ItemColor(CQuilvaneButton* item, DWORD selector)
{
    COLORREF color = 0;
    item->GetColor(selector, &color);
    return color;
}

bool IsOnWeb(const CIRDevice* device)
{
    return device && !(device->m_wFlags & (DEVF_HIDE_OUTSIDE_LEARN | DEVF_NO_WEB));
}

// The user button with that GUID among the item and, for a group, its children; null when none.
CUserButton* FindByGuid(CObject* item, const QByteArray& guid)
{
    // The cast to a group is unchecked and rests on GetItemKind. The search goes depth first and
    // ends at the first match.
    if (CWebPageBuilder::GetItemKind(item) != 0) {
        auto* group = static_cast<CButtonGroup*>(item);
        for (int i = 0; i < group->GetButtonCount(); ++i) {
            if (CUserButton* found = FindByGuid(group->GetItemAt(i), guid))
                return found;
        }
        return nullptr;
    }
    auto* button = dynamic_cast<CUserButton*>(item);
    // A button without a GUID never matches, so an empty GUID finds nothing instead of the first
    // such button.
    return button && !button->m_aGuid.isEmpty() && button->m_aGuid == guid ? button : nullptr;
}

} // namespace

// Works on whole code points, so a surrogate pair becomes one numeric reference, and the output is
// plain ASCII whatever the page's encoding: é becomes &#233;. Both kinds of quote are replaced
// because the result is also put into quoted attributes. Line breaks pass through for the caller
// to deal with.
QByteArray HtmlEscape(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (c < 0x80)
                out += char(c);
            else
                out += "&#" + QByteArray::number(quint32(c)) + ';';
        }
    }
    return out;
}

int CMainWindowPageModel::GetDeviceCount()
{
    return m_dlg.GetDeviceCount();
}

CIRDevice* CMainWindowPageModel::GetDevice(int index)
{
    return m_dlg.GetDevice(index);
}

BOOL CMainWindowPageModel::RegisterRemoteTrigger(CObject* button)
{
    return m_dlg.RemoteTriggers().Register(button, true);
}

QImage CMainWindowPageModel::GetIcon(int nCode, int nSizeIndex)
{
    return m_dlg.GetIcon(nCode, nSizeIndex);
}

BOOL CWebPageBuilder::LoadHtmlResource(UINT nResourceId, QByteArray& page)
{
    page.clear();
    QFile file(QStringLiteral(":/html/%1.html").arg(nResourceId));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    page = HtmlResourceText(file.readAll());
    return true;
}

QByteArray CWebPageBuilder::HtmlResourceText(const QByteArray& resource)
{
    // A UTF-16 little-endian byte order mark selects the wide reading, where an odd last byte is
    // dropped and the text is held to kResourceMaxChars. Other resources are taken as bytes up to
    // the first zero, without that limit.
    if (resource.startsWith("\xFF\xFE")) {
        const QByteArray body = resource.mid(2);
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
        return text.left(kResourceMaxChars).toLocal8Bit();
    }
    const qsizetype end = resource.indexOf('\0');
    return end < 0 ? resource : resource.left(end);
}

BOOL CWebPageBuilder::GetCookieValue(const QByteArray& cookie, const char* pszName, qint64* pnValue)
{
    // The name is passed with its "=", so the number starts right behind it. A missing name stores
    // 0 and returns false; a name without digits also gives 0 but returns true.
    const qsizetype pos = cookie.indexOf(pszName);
    *pnValue = pos < 0 ? 0 : ReadDecimal(cookie, pos + qsizetype(qstrlen(pszName)));
    return pos >= 0;
}

void CWebPageBuilder::ReadSizeReport(const QString& query)
{
    // A value missing from the report keeps what the object held before, unlike in ReadSizeCookie.
    // The cut bounds the work on a long query.
    const QByteArray report = query.left(kReportMaxChars).toLatin1();
    qint64 value = 0;
    if (GetCookieValue(report, "clientWidth=", &value))
        m_nClientWidth = ClampPixels(value);
    if (GetCookieValue(report, "clientHeight=", &value))
        m_nClientHeight = ClampPixels(value);
    if (GetCookieValue(report, "clientMobile=", &value))
        m_nClientMobile = ClampMobile(value);
}

QByteArray CWebPageBuilder::SizeCookie() const
{
    // ReadSizeCookie reads this form back; the blanks and the semicolon end the numbers.
    // BuildDevicePage changes width and height, so a cookie made after it holds the corrected
    // size.
    return Format("clientWidth=%u clientHeight=%u clientMobile=%u;", m_nClientWidth, m_nClientHeight, m_nClientMobile);
}

BOOL CWebPageBuilder::ReadSizeCookie(const QByteArray& cookie)
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 mobile = 0;
    // The width decides whether the cookie counts. Without it all three values are reset to 0,
    // even if a height is present.
    const BOOL found = GetCookieValue(cookie, "clientWidth=", &width);
    if (found) {
        GetCookieValue(cookie, "clientHeight=", &height);
        GetCookieValue(cookie, "clientMobile=", &mobile);
    }
    m_nClientWidth = ClampPixels(width);
    m_nClientHeight = ClampPixels(height);
    m_nClientMobile = ClampMobile(mobile);
    return found;
}

// Device numbers start at 1, and 0 says that there is no device to show. A missing, zero or too
// large number asks for device 1. If the wanted device is kept off the web, the first one that is
// allowed takes its place: with device 1 hidden and 2 shown, "?device=1" gives 2.
WORD CWebPageBuilder::ChooseDevice(IWebPageModel& model, const QString& query)
{
    const int count = model.GetDeviceCount();
    if (count < 1)
        return 0;
    const QByteArray text = query.toLatin1();
    qint64 wanted = 0;
    if (text.startsWith(kDeviceKey))
        wanted = std::clamp<qint64>(ReadDecimal(text, qsizetype(qstrlen(kDeviceKey))), 0, 0xFFFF);
    if (wanted == 0 || wanted > count)
        wanted = 1;
    WORD first = 0;
    for (int number = 1; number <= count; ++number) {
        if (!IsOnWeb(model.GetDevice(number - 1)))
            continue;
        if (number == wanted)
            return WORD(number);
        if (!first)
            first = WORD(number);
    }
    return first;
}

// Needs m_nClientMobile and the user agent, and must run before CorrectClientSize, which uses the
// corrections set here. A desktop browser gets 10 pixels off each way and no zoom class.
void CWebPageBuilder::ReadBrowser()
{
    const QByteArray& agent = m_strUserAgent;
    // The order matters: Chrome's user agent also contains "Safari", so testing for Safari first
    // would take Chrome for it.
    m_nWebBrowser = agent.contains("Firefox")  ? WEBBROWSER_FIREFOX
                    : agent.contains("Chrome") ? WEBBROWSER_CHROME
                    : agent.contains("Safari") ? WEBBROWSER_SAFARI
                                               : WEBBROWSER_OTHER;
    m_nWidthCorrection = m_nHeightCorrection = 10;
    m_nAndroidVersion = 0;
    m_strZoomClass.clear();
    if (!m_nClientMobile)
        return;
    m_nWidthCorrection = m_nHeightCorrection = 0;
    const qsizetype android = agent.indexOf("Android ");
    if (android >= 0)
        m_nAndroidVersion = int(std::clamp<qint64>(ReadDecimal(agent, android + 8), 0, 0xFFFF));
    m_strZoomClass = "nozoom";
    // Only a mobile Firefox whose agent names none of these three devices goes on to the
    // corrections below. Without an "Android " part the version is 0 and falls under the old ones.
    // A negative correction enlarges the window, so there a width of 400 counts as 612.
    if (agent.contains("iPad") || agent.contains("Macintosh") || agent.contains("Pixel") ||
        m_nWebBrowser != WEBBROWSER_FIREFOX) {
        if (m_nWebBrowser == WEBBROWSER_SAFARI)
            m_strZoomClass = "nozoomS";
    } else if (m_nAndroidVersion <= 7) {
        m_nWidthCorrection = -212;
        m_nHeightCorrection = -282;
    } else {
        m_nWidthCorrection = 100;
    }
}

void CWebPageBuilder::CorrectClientSize()
{
    // The members are changed in place, so the size must be read afresh before each page: a second
    // run would take a desktop width of 1280 from 1270 on to 1260.
    m_nClientWidth = Corrected(m_nClientWidth, m_nWidthCorrection);
    m_nClientHeight = Corrected(m_nClientHeight, m_nHeightCorrection);
}

int CWebPageBuilder::Scaled(int nValue) const
{
    return MulDiv(nValue, int(m_nWebScale), 1000);
}

RECT CWebPageBuilder::ScaledItemRect(const RECT& rect) const
{
    // The input comes from GetItemRect, so right and bottom are width and height. Moving by 1 and
    // shrinking by 2 leaves a gap round the item: 10, 20, 100, 50 at scale 1000 gives 11, 21, 98,
    // 48.
    return {Scaled(rect.left + 1), Scaled(rect.top + 1), Scaled(rect.right - 2), Scaled(rect.bottom - 2)};
}

QByteArray CWebPageBuilder::ItemColors(CQuilvaneButton* item) const
{
    return Format("background-color:#%06x;color:#%06x", PageColor(ItemColor(item, CLRSEL_FILL)),
                  PageColor(ItemColor(item, CLRSEL_TEXT)));
}

BOOL CWebPageBuilder::RegisterByGuid(IWebPageModel& model, const QByteArray& guid)
{
    for (int number = 1; number <= model.GetDeviceCount(); ++number) {
        CIRDevice* device = model.GetDevice(number - 1);
        // The web test stands first in the condition because it also catches a null device.
        // Buttons of devices kept off the web are therefore not found here, even with the right
        // GUID.
        for (int i = 0; IsOnWeb(device) && i < device->GetItemCount(); ++i) {
            if (CUserButton* button = FindByGuid(device->GetItemAt(i), guid))
                return model.RegisterRemoteTrigger(button);
        }
    }
    return false;
}

// The page comes in with its opening HTML and leaves complete. The device's web flags are not
// tested here, so the number should come from ChooseDevice. Without a device the page stays as it
// is, and the result is still true.
BOOL CWebPageBuilder::BuildDevicePage(IWebPageModel& model, WORD nDevice, QByteArray& page)
{
    CIRDevice* device = model.GetDevice(int(nDevice) - 1);
    if (!device)
        return true;
    // The order is fixed: the browser sets the corrections, the corrected height gives the
    // heading's height, 5 percent of it, and the scale needs both. Scaled gives wrong sizes until
    // m_nWebScale is set.
    ReadBrowser();
    CorrectClientSize();
    const RECT panel = GetPanelRect();
    const UINT hh = UINT(MulDiv(int(m_nClientHeight), 50, 1000));
    m_nWebScale = ComputePageScale(UINT(panel.right), UINT(panel.bottom), hh);
    // The width scale leaves the panel's extra pixel a pixel past the window: held to the window, a phone
    // never scrolls sideways.
    UINT pw = UINT(Scaled(panel.right + 1));
    if (m_nClientWidth > 0)
        pw = std::min(pw, m_nClientWidth);
    const UINT ph = UINT(Scaled(panel.bottom + 1));

    // The page's "No Devices!" ending is cut off together with anything behind it, and the closing
    // tags are written again at the end. The size test matters because Qt counts a negative start
    // position from the end.
    if (page.size() >= kLastLineLength) {
        const qsizetype cut = page.lastIndexOf(kLastLine, page.size() - kLastLineLength);
        if (cut >= 0)
            page.truncate(cut);
    }
    AppendHeader(model, nDevice, hh, pw, page);
    COLORREF background = 0;
    device->GetColor(CLRSEL_FILL, &background);
    page += Format("<DIV class='%s' ID='QVN4DEV' STYLE='position:relative;left:0px;top:%upx;width:%upx;height:%upx;"
                   "margin-left:auto;margin-right:auto;background-color:#%06x;font:caption'>",
                   m_strZoomClass.constData(), UINT(Scaled(5)), pw, ph, PageColor(background));
    for (int i = 0; i < device->GetItemCount(); ++i)
        BuildGroupHtml(model, device->GetItemAt(i), page);
    page += "</DIV></body></html>";
    return true;
}

void CWebPageBuilder::AppendHeader(IWebPageModel& model, WORD nDevice, UINT hh, UINT pw, QByteArray& page) const
{
    // The text is three quarters of the heading's height: 40 pixels give a font of 30 and, further
    // down, a corner radius of 6.
    const UINT hf = UINT(MulDiv(int(hh), 750, 1000));
    const char* zoom = m_strZoomClass.constData();
    page += Format("<DIV class='txt %s' NAME='QVN4' STYLE='position:relative;left:0px;top:0px;height:%upx;width:%upx;"
                   "margin-left:auto;margin-right:auto'><DIV class='%s' STYLE='position:relative;left:0px;top:0px;"
                   "float:left'><IMG STYLE='float:left;height:%upx' SRC='/QVN4Web/Images/IMG_003_002.png' / >",
                   zoom, hh, pw, zoom, hh);
    page += Format("<strong><span STYLE='font-size:%upx;vertical-align:top'>&nbspQVN4&nbsp</span></strong></DIV>"
                   "<SELECT SIZE='1' ONCHANGE='SelDevice()' ID='oSelect' NAME='Devices' STYLE='height:%upx;"
                   "font-size:%upx;position:relative;vertical-align:top;margin-left:2px;width:auto;max-width:50%%'>",
                   hf, hh, hf);
    for (int number = 1; number <= model.GetDeviceCount(); ++number) {
        CIRDevice* device = model.GetDevice(number - 1);
        if (!IsOnWeb(device))
            continue;
        page += "<OPTION ";
        // The value is the device's number among all devices, not its place in this list, since
        // ChooseDevice counts that way: with device 2 hidden, the values run 1, 3.
        page += Format("%s value='%u'>%s</OPTION>", number == nDevice ? "selected" : "", unsigned(number),
                       HtmlEscape(device->GetName()).constData());
    }
    page += Format("</SELECT><BUTTON ID='status' type='button' class='statusRed' onclick='statusClick()' "
                   "STYLE='position:relative;float:right;font-size:%upx;height:%upx;margin: 0px 0px 0px 0px;"
                   "padding: 0px 0px 0px 0px;border-radius:%upx'>Link</BUTTON></DIV>",
                   hf, hh, hf / 5);
}

BOOL CWebPageBuilder::BuildGroupHtml(IWebPageModel& model, CObject* item, QByteArray& page)
{
    if (GetItemKind(item) == 0)
        return BuildButtonHtml(model, item, page);
    auto* group = static_cast<CButtonGroup*>(item);
    const RECT rect = GetItemRect(group);
    const RECT scaled = ScaledItemRect(rect);
    // The group's DIV is itself positioned, so the browser measures its children's left and top
    // from the group's corner. It stays open until the children are written.
    page += Format("<DIV class='%s' STYLE='position:absolute;border-radius:3px;border-style:solid;border-width:1px;"
                   "text-align:center; left:%upx;top:%upx;width:%upx;height:%upx;%s'><div class='txt %s' "
                   "STYLE='font-size:%upx'>%s</div>",
                   m_strZoomClass.constData(), UINT(scaled.left), UINT(scaled.top), UINT(scaled.right),
                   UINT(scaled.bottom), ItemColors(group).constData(), m_strZoomClass.constData(),
                   ComputeFontSize(group, rect), HtmlEscape(group->GetName(-1)).constData());
    for (int i = 0; i < group->GetButtonCount(); ++i)
        BuildGroupHtml(model, group->GetItemAt(i), page);
    page += "</DIV>";
    return true;
}

BOOL CWebPageBuilder::BuildButtonHtml(IWebPageModel& model, CObject* item, QByteArray& page)
{
    // An item that cannot be clicked adds nothing to the page and is no failure.
    CQuilvaneButton* button = AsClickable(item);
    if (!button)
        return true;
    auto* userButton = dynamic_cast<CUserButton*>(item);
    // The GUID is read only after the button has been registered. A state button that is no user
    // button, or one whose registration fails, is still drawn, but with an empty id.
    const QByteArray id =
        userButton && model.RegisterRemoteTrigger(item) ? GuidToText(userButton->m_aGuid).toLatin1() : QByteArray();
    auto* stateButton = dynamic_cast<CStateButton*>(item);
    const bool pushed = stateButton && stateButton->IsCurrentState();
    const bool thickBorder = m_nClientMobile && m_nWebBrowser == WEBBROWSER_CHROME;
    const RECT rect = GetItemRect(button);
    const RECT scaled = ScaledItemRect(rect);
    // The opening tag is left without its ">" because an icon button still adds a TITLE to it;
    // both branches below close it.
    page +=
        Format("<BUTTON type='button' name='%s' class='%s %s' CONTENTEDITABLE='false' ID='%s'ONCLICK=ClickIt('%s') "
               "LANGUAGE='JavaScript' HIDEFOCUS='true' STYLE='position:absolute;word-wrap:break-word;"
               "border-radius:4px;border-width:%s;left:%upx;top:%upx;width:%upx;height:%upx;%s;font-size:%upx;"
               "padding-left:0px;padding-top:0px;padding-right:0px;padding-bottom:0px'",
               stateButton ? "STB" : "BTN", m_strZoomClass.constData(), pushed ? "pushed" : "unpushed", id.constData(),
               id.constData(), thickBorder ? "normal" : "thin", UINT(scaled.left), UINT(scaled.top), UINT(scaled.right),
               UINT(scaled.bottom), ItemColors(button).constData(), ComputeFontSize(button, rect));

    const QString label = button->GetName(-1);
    const int icon = button->GetIconIndex();
    if (icon == -1) {
        const int margin = !m_nClientMobile && m_nWebBrowser == WEBBROWSER_FIREFOX ? -3 : 0;
        // Line breaks are replaced after escaping, as otherwise the inserted <BR> would itself be
        // escaped and shown as text.
        page += Format("><div class='txt' STYLE='margin-top:%dpx;line-height:1'>%s</div></BUTTON>", margin,
                       HtmlEscape(label).replace("\n", "<BR>").constData());
        return true;
    }
    int size = button->GetIconSizeSetting();
    // A negative setting leaves the choice to the button, which only a user button can make;
    // others take size 0.
    if (size < 0)
        size = userButton ? userButton->GetBestIconSize() : 0;
    // The colour goes in as the raw COLORREF, not in page order, because RenderIconPng passes it
    // on as a COLORREF.
    const QByteArray picture = Format("IMG_%i_%u_%06x", icon, UINT(size), ItemColor(button, CLRSEL_TEXT));
    // The picture is held to the button, less 4 pixels each way, before scaling. A 32 pixel icon
    // in a button 60 wide and 30 high gets 26, and 24 at scale 1000.
    const int ih = std::min({IconPixels(size), int(rect.bottom) - 4, int(rect.right) - 4});
    const UINT height = UINT(Scaled(ih - 2));
    page += Format(" TITLE='%s'><div class='ico' STYLE='height:%upx;font-size:5px'><IMG SRC='/QVN4Web/Images/%s.png' "
                   "HEIGHT='%upx' STYLE='position:relative;vertical-align:middle'/>%s</div></BUTTON>",
                   HtmlEscape(QString(label).remove(QLatin1Char('\n'))).constData(), height, picture.constData(),
                   height, "");
    return true;
}

// The result is in thousandths, the smallest of what width and height allow; the height first
// loses the heading and 5 pixels. On a desktop, a panel under 450 pixels may grow to 450 and a
// wider one is never enlarged. For a corrected window of 1270 by 790, a panel of 400 by 600 and a
// heading of 40, width allows 3175, height 1242 and the limit 1125, so 1125 is used.
UINT CWebPageBuilder::ComputePageScale(UINT w, UINT h, UINT hh) const
{
    w = std::max(w, 1u);
    h = std::max(h, 1u);
    const UINT ws = UINT(MulDiv(int(m_nClientWidth), 1000, int(w)));
    const UINT hs = UINT(MulDiv(int(Corrected(m_nClientHeight, int(hh) + 5)), 1000, int(h)));
    if (m_nClientMobile)
        return std::min(ws, hs);
    const UINT limit = w < 450 ? UINT(MulDiv(450, 1000, int(w))) : 1000;
    return std::min({ws, limit, hs});
}

UINT CWebPageBuilder::ComputeFontSize(CQuilvaneButton* item, const RECT& rect) const
{
    if (!item)
        return 0;
    // Desktop text shrinks faster than the page below scale 1000: at 800, m is 900 and d is 1600,
    // so a font of 16 becomes 9. On a mobile d stays 1000 and the same font becomes 14. At 1125 it
    // grows to 18. The result is held to the item's scaled height.
    const int m = int(std::max(m_nWebScale, 900u));
    const int d = !m_nClientMobile && m_nWebScale < 1000 ? (2500 - int(m_nWebScale) - m) * 2 : 1000;
    return std::min(UINT(MulDiv(item->GetFontHeight(), m, d)), UINT(Scaled(rect.bottom - 2)));
}

RECT CWebPageBuilder::GetPanelRect()
{
    // Scale settings of 400 across and 800 down leave the panel's size unchanged. At least 1 pixel
    // remains, as ComputePageScale divides by these values.
    return {0, 0, std::max(MulDiv(g_nPanelCx, g_nPanelScaleX, 400), 1),
            std::max(MulDiv(g_nPanelCy, g_nPanelScaleY, 800), 1)};
}

RECT CWebPageBuilder::GetItemRect(CQuilvaneButton* item)
{
    const RECT layout = item->GetLayoutRect(false);
    // From here on right and bottom hold width and height, not edges: 10, 20, 110, 70 becomes 10,
    // 20, 100, 50.
    return {layout.left, layout.top, layout.right - layout.left, layout.bottom - layout.top};
}

int CWebPageBuilder::GetItemKind(CObject* item)
{
    // The state group is tested first so that 2 wins for an item that would pass both casts. A
    // null item gives 0.
    if (dynamic_cast<CStateGroup*>(item))
        return 2;
    return dynamic_cast<CButtonGroup*>(item) ? 1 : 0;
}

BOOL CWebPageBuilder::RenderIconPng(IWebPageModel& model, const QByteArray& url, QByteArray& png)
{
    png.clear();
    qint64 icon = 0;
    qint64 size = 0;
    quint64 color = 0;
    // Takes apart the names BuildButtonHtml writes: "IMG_12_1_0000ff.png" is icon 12, size 1,
    // colour 0xff, the dot ending the hexadecimal digits. Missing parts stay 0, so the heading's
    // "IMG_003_002.png" is icon 3, size 2, colour 0.
    const qsizetype start = url.indexOf("IMG_");
    if (start >= 0) {
        icon = ReadDecimal(url, start + 4);
        const qsizetype sizePart = url.indexOf('_', start + 4);
        if (sizePart >= 0) {
            size = ReadDecimal(url, sizePart + 1);
            const qsizetype colorPart = url.indexOf('_', sizePart + 1);
            if (colorPart >= 0)
                color = ReadHex(url, colorPart + 1);
        }
    }
    // A number past its range names no picture; it is never passed on.
    if (icon < -kMaxIconCode || icon > kMaxIconCode || size < 0 || size > 0xFFFF || color > 0xFFFFFFFF)
        return false;
    QByteArray format;
    QImage picture;
    if (GetEncoderClsid(QStringLiteral("image/png"), &format) < 0 ||
        !IconToArgbBitmap(model.GetIcon(int(icon), int(size)), COLORREF(color), &picture))
        return false;
    QBuffer stream(&png);
    stream.open(QIODevice::WriteOnly);
    if (!picture.save(&stream, format.constData())) {
        // A failed save may have written part of the picture already; after a false result the
        // caller finds png empty.
        png.clear();
        return false;
    }
    return true;
}
