// The pages the web server answers: the size detection and its report, the device page, the icon pictures
// and the resources.
//
// The device page reads devices and buttons and registers buttons for clicking, all of which the
// user-interface thread owns and changes; so the request thread has that thread build the page and waits
// for it, giving up the wait when the server stops (Stop runs on that very thread and waits for the request
// thread). The icon pictures are made on the request thread: the icon images have their own lock.
#include "remote/IRWebInterface.h"

#include "app/Quilvane2Dlg.h"
#include "platform/MessageLayer.h"
#include "remote/GuiThreadCall.h"
#include "remote/HttpCompression.h"
#include "remote/WebPageBuilder.h"

#include <QCoreApplication>
#include <functional>

namespace
{

constexpr char kDetectSizeUrl[] = "/QVN4Web/DetectSize";

// What every browser shares: the window size of the last one that reported it.
CWebPageBuilder& Pages()
{
    static CWebPageBuilder pages;
    return pages;
}

void AnswerFound(CHttpApiServer& server, const HTTP_REQUEST& request, const char* pszLocation,
                 HTTP_RESPONSE_OPTIONS options = {})
{
    options.pszLocation = pszLocation;
    server.SendResponse(request.RequestId, 302, "Found", &options);
}

// Compressed when the browser takes gzip; the answer names the header it depended on, for caches between.
void AnswerPage(CHttpApiServer& server, const HTTP_REQUEST& request, const char* pszContentType,
                const char* pszCacheControl = nullptr)
{
    HTTP_RESPONSE_OPTIONS options;
    options.pszContentType = pszContentType ? pszContentType : "text/html";
    options.pszVary = "Accept-Encoding";
    std::optional<QByteArray> compressed;
    if (AcceptsGzip(request.KnownHeaders[HttpHeaderAcceptEncoding]))
        compressed = GzipCompress(g_strWebPage);
    const QByteArray& abBody = compressed ? *compressed : g_strWebPage;
    options.pszContentEncoding = compressed ? "gzip" : nullptr;
    options.pBody = reinterpret_cast<const BYTE*>(abBody.constData());
    options.cbBody = DWORD(abBody.size());
    options.pszCacheControl = pszCacheControl;
    options.pszLocation = request.RawUrl.constData();
    server.SendResponse(request.RequestId, 200, "OK", &options);
}

} // namespace

BOOL CIRWebInterface::ServeSizePage(CHttpApiServer& server, const HTTP_REQUEST& request)
{
    if (request.QueryString.isNull()) {
        ServeResourcePage(server, request, IDR_HTML_DETECT_SIZE, "text/html");
        return true;
    }
    Pages().ReadSizeReport(request.QueryString);
    const QByteArray cookie = Pages().SizeCookie();
    const QByteArray location = "/QVN4Web/ShowDevice?device=" + QByteArray::number(g_nWebDevice);
    HTTP_RESPONSE_OPTIONS options;
    options.pszSetCookie = cookie.constData();
    options.pszCacheControl = "no-store, must-revalidate";
    AnswerFound(server, request, location.constData(), options);
    return true;
}

BOOL CIRWebInterface::ServeDevicePage(CHttpApiServer& server, const HTTP_REQUEST& request)
{
    CWebPageBuilder& pages = Pages();
    if (!pages.ReadSizeCookie(request.KnownHeaders[HttpHeaderCookie])) {
        AnswerFound(server, request, kDetectSizeUrl);
        return false;
    }
    pages.SetUserAgent(request.KnownHeaders[HttpHeaderUserAgent]);
    CMainWindowPageModel model(m_dlg);
    const QString query = request.QueryString;
    bool loaded = false;
    const bool built = RunOnGuiThread(
        [&] {
            g_nWebDevice = CWebPageBuilder::ChooseDevice(model, query);
            loaded = CWebPageBuilder::LoadHtmlResource(IDR_HTML_DEVICE_PAGE, g_strWebPage);
            if (loaded && g_nWebDevice)
                pages.BuildDevicePage(model, g_nWebDevice, g_strWebPage);
        },
        &m_bStop);
    pages.SetUserAgent({});
    if (!built)
        return false; // the server is stopping: the request goes with it, unanswered
    if (!loaded) {
        AnswerFound(server, request, kDetectSizeUrl);
        return false;
    }
    AnswerPage(server, request, "text/html", "no-store, max-age=0");
    return true;
}

BOOL CIRWebInterface::RenderIconPng(const QByteArray& abUrl, std::vector<BYTE>& abPng, DWORD* pcbPng)
{
    CMainWindowPageModel model(m_dlg);
    QByteArray png;
    const BOOL made = CWebPageBuilder::RenderIconPng(model, abUrl, png);
    abPng.assign(png.cbegin(), png.cend());
    *pcbPng = DWORD(abPng.size());
    return made;
}

BOOL CIRWebInterface::ServeResourcePage(CHttpApiServer& server, const HTTP_REQUEST& request, UINT nResourceId,
                                        const char* pszContentType)
{
    if (!CWebPageBuilder::LoadHtmlResource(nResourceId, g_strWebPage))
        return false;
    AnswerPage(server, request, pszContentType);
    return true;
}
