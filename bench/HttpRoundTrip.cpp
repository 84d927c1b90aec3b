// One web click on loopback: the browser's POST, the request thread's receive and answer, the browser's
// read of the answer, on one kept-alive connection.
#include "LoopbackClient.h"
#include "remote/HttpApiServer.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace
{

// The request thread of the web server, reduced to answering every request 200.
void AnswerAll(CHttpApiServer* pServer)
{
    const HTTP_REQUEST* pRequest = nullptr;
    while (pServer->ReceiveRequest(&pRequest, nullptr, CHttpApiServer::kInfinite) == HttpResult::Ok)
        pServer->SendResponse(pRequest->RequestId, 200, "OK", nullptr);
}

void BM_HttpClickRoundTrip(benchmark::State& state)
{
    CHttpApiServer server;
    if (!server.Open("http://+", "0", "QVN4Web")) {
        state.SkipWithError("the server did not open");
        return;
    }
    std::thread requestThread(AnswerAll, &server);
    const int fd = ConnectLoopback(server.Port());
    const QByteArray abClick = "POST /QVN4Web?Click={6B29FC40-CA47-1067-B31D-00DD010662DA} HTTP/1.1\r\n"
                               "Host: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    for (auto _ : state) {
        if (fd < 0 || send(fd, abClick.constData(), size_t(abClick.size()), MSG_NOSIGNAL) != abClick.size() ||
            ReadAnswerHead(fd).isEmpty()) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    if (fd >= 0)
        close(fd);
    server.CancelReceive();
    requestThread.join();
    server.Close();
}
BENCHMARK(BM_HttpClickRoundTrip)->UseRealTime();

} // namespace
