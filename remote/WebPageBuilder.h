#pragma once
// The pages of the built-in web server: the size report and its cookie, the choice of device, the device
// page drawn as absolutely placed HTML elements scaled to the browser window, and the icon pictures.
//
// One builder holds what every browser shares: the window size, platform and device of the last browser
// that asked are used for the next page built, whoever asks for it. Everything a browser reports is held
// to sane ranges, and every text of the model is escaped before it goes into the markup.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class CIRDevice;
class CObject;
class CQuilvane2Dlg;
class CQuilvaneButton;

// Browser classes by the User-Agent text.
constexpr int WEBBROWSER_FIREFOX = 0;
constexpr int WEBBROWSER_CHROME = 1;
constexpr int WEBBROWSER_SAFARI = 4;
constexpr int WEBBROWSER_OTHER = 5;

// Resource ids of the pages.
constexpr UINT IDR_HTML_DEVICE_PAGE = 189;
constexpr UINT IDR_HTML_DETECT_SIZE = 190;
constexpr UINT IDR_HTML_MANIFEST = 194;

// The largest window side a browser may report, in pixels; larger reports are taken as this.
constexpr UINT kMaxClientPixels = 16384;

// What the pages read of the program. The devices and the register belong to the user-interface thread:
// call those there. Icons may be taken on any thread.
class IWebPageModel
{
public:
    virtual ~IWebPageModel() = default;
    virtual int GetDeviceCount() = 0;
    // By 0-based index; null outside.
    virtual CIRDevice* GetDevice(int index) = 0;
    // Lists the button for clicking by GUID, giving it a GUID when it has none. FALSE when it cannot be.
    virtual BOOL RegisterRemoteTrigger(CObject* button) = 0;
    // A copy of the icon of that code and size index; null when there is none.
    virtual QImage GetIcon(int nCode, int nSizeIndex) = 0;
};

// The main window's devices, register of remotely clicked buttons and icon images.
class CMainWindowPageModel : public IWebPageModel
{
public:
    explicit CMainWindowPageModel(CQuilvane2Dlg& dlg) : m_dlg(dlg) {}
    int GetDeviceCount() override;
    CIRDevice* GetDevice(int index) override;
    BOOL RegisterRemoteTrigger(CObject* button) override;
    QImage GetIcon(int nCode, int nSizeIndex) override;

private:
    CQuilvane2Dlg& m_dlg;
};

class CWebPageBuilder
{
public:
    // The program's HTML resource of that id into page (emptied first); FALSE when there is none.
    static BOOL LoadHtmlResource(UINT nResourceId, QByteArray& page);
    // The page text of a resource's bytes: UTF-16 with its byte-order mark becomes narrow text, anything
    // else is taken up to its first zero byte.
    static QByteArray HtmlResourceText(const QByteArray& resource);

    // The decimal number right after name in the Cookie header, read as atoi does (a number too large for
    // 64 bits is taken as the largest); FALSE, with 0, when the header does not hold the name.
    static BOOL GetCookieValue(const QByteArray& cookie, const char* pszName, qint64* pnValue);

    // The size report's query: each of clientWidth, clientHeight and clientMobile that it holds is taken.
    void ReadSizeReport(const QString& query);
    // The cookie that carries the reported size to the device pages.
    QByteArray SizeCookie() const;
    // The size from the cookie of a device page request (a missing value reads as 0); FALSE, with the size
    // set to 0, when the cookie holds no clientWidth.
    BOOL ReadSizeCookie(const QByteArray& cookie);
    void SetUserAgent(const QByteArray& userAgent) { m_strUserAgent = userAgent; }

    // The device number (1-based) that the query "?device=n" asks for when that device is visible on the
    // web, else the first visible one; 0 when none is.
    static WORD ChooseDevice(IWebPageModel& model, const QString& query);

    // Registers for clicking the button with these GUID bytes that a device page would show (registering
    // it as it did), so that a page served before the program started clicks as one served since. FALSE when
    // no such button is on a device shown on the web.
    static BOOL RegisterByGuid(IWebPageModel& model, const QByteArray& guid);

    // Replaces the device page template's last line by the markup of device nDevice (1-based). TRUE.
    BOOL BuildDevicePage(IWebPageModel& model, WORD nDevice, QByteArray& page);
    // Appends the markup of an item: a group with its children, or a button. TRUE.
    BOOL BuildGroupHtml(IWebPageModel& model, CObject* item, QByteArray& page);
    BOOL BuildButtonHtml(IWebPageModel& model, CObject* item, QByteArray& page);

    // Page scale in per mille for a panel of w by h pixels under a header of hh pixels.
    UINT ComputePageScale(UINT w, UINT h, UINT hh) const;
    // Label font size in pixels of an item with that rectangle (left, top, width, height); 0 for null.
    UINT ComputeFontSize(CQuilvaneButton* item, const RECT& rect) const;
    // The device panel's size in pixels (right and bottom), each at least 1.
    static RECT GetPanelRect();
    // The item's rectangle in its parent's client area as left, top, width and height.
    static RECT GetItemRect(CQuilvaneButton* item);
    // 2 for a state group, 1 for another button group, 0 for anything else.
    static int GetItemKind(CObject* item);

    // The PNG of a picture URL ".../IMG_<icon>_<size index>_<colour in hex>...", the icon tinted with the
    // colour; FALSE, with png empty, when no picture can be made or a number is out of range (an icon code
    // beyond +-65535, a size index beyond 16 bits, a colour beyond 32 bits).
    static BOOL RenderIconPng(IWebPageModel& model, const QByteArray& url, QByteArray& png);

    UINT m_nClientWidth = 0;
    UINT m_nClientHeight = 0;
    UINT m_nClientMobile = 0; // 0 desktop, 1 mobile
    QByteArray m_strUserAgent;
    int m_nWebBrowser = WEBBROWSER_OTHER;
    int m_nAndroidVersion = 0;
    int m_nWidthCorrection = 10; // pixels taken off the reported size before scaling
    int m_nHeightCorrection = 10;
    UINT m_nWebScale = 1000;   // per mille: 1000 is one panel pixel per browser pixel
    QByteArray m_strZoomClass; // empty, "nozoom" or "nozoomS"

private:
    void ReadBrowser();
    void CorrectClientSize();
    int Scaled(int nValue) const;
    RECT ScaledItemRect(const RECT& rect) const;
    QByteArray ItemColors(CQuilvaneButton* item) const;
    void AppendHeader(IWebPageModel& model, WORD nDevice, UINT nHeaderHeight, UINT nPanelWidth, QByteArray& page) const;
};

// Markup-safe ASCII of a text: & < > ' " as entities and every character beyond ASCII as its number.
QByteArray HtmlEscape(const QString& text);
