// Stand-ins for the pages until they are built: every page request is refused.
#include "remote/IRWebInterface.h"

BOOL CIRWebInterface::ServeSizePage(CHttpApiServer& server, const HTTP_REQUEST& request)
{
    server.SendResponse(request.RequestId, 404, "Invalid Request!", nullptr);
    return true;
}

BOOL CIRWebInterface::ServeDevicePage(CHttpApiServer& server, const HTTP_REQUEST& request)
{
    server.SendResponse(request.RequestId, 404, "Invalid Request!", nullptr);
    return false;
}

BOOL CIRWebInterface::RenderIconPng(const QByteArray&, std::vector<BYTE>& abPng, DWORD* pcbPng)
{
    abPng.clear();
    *pcbPng = 0;
    return false;
}

BOOL CIRWebInterface::ServeResourcePage(CHttpApiServer& server, const HTTP_REQUEST& request, UINT, const char*)
{
    server.SendResponse(request.RequestId, 404, "Invalid Request!", nullptr);
    return false;
}
