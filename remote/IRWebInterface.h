#pragma once
// The built-in web server: a request thread that takes every request of "/QVN4Web" and routes it, a push
// thread that answers the pages' parked "?ButtonState" polls when a state button changes, and the record
// of every browser that polls. Clicks run on the user-interface thread; the HTTP server's own thread takes
// them there as they arrive, before the server keeps anything of them (a hand-off to the request thread would
// only delay them), waits for them and answers them, but gives up the wait when the server stops. It also
// refuses the polls beyond their share of the connections, so that they never wait for the request thread.
#include "app/WebInterface.h"
#include "remote/AddressIP.h"
#include "remote/HttpApiServer.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CMessageTarget;
class CQuilvane2Dlg;

// The page state that every browser shares, kept by the request thread for the pages it serves.
extern QByteArray g_strWebPage;      // the page or resource being answered
extern std::vector<BYTE> g_abWebPng; // the picture being answered
extern WORD g_nWebDevice;            // device number of the device page, 1-based; 0 = none

class CIRWebInterface : public IWebInterface
{
public:
    // What the server keeps of one browser address that takes part in the long poll.
    struct CONNECTION {
        quint64 m_qwRequestId = 0;                         // its parked "?ButtonState" request; 0 = none
        std::chrono::steady_clock::time_point m_tLastSeen; // its last poll or last answer
        WORD m_nDevice = 0;                                // device whose changes it wants, 1-based; 0 = any
    };

    explicit CIRWebInterface(CQuilvane2Dlg& dlg);
    ~CIRWebInterface() override;
    CIRWebInterface(const CIRWebInterface&) = delete;
    CIRWebInterface& operator=(const CIRWebInterface&) = delete;

    // Takes the main window's message target, so the window must outlive the server's run.
    DWORD Start(const QString& strHost, const QString& strPort, const QString& strPath) override;
    QString StartErrorText() const override;
    DWORD Stop() override;
    int NotifyStateChange(CQuilvaneButton* object, BOOL bState) override;
    // The port listened on while running (the one taken when "0" was asked for).
    WORD Port() const { return m_server.Port(); }
    // How many browsers have a "?ButtonState" poll parked: at most half the server's connections.
    int ParkedPollCount();
    // How long a parked poll waits before it is answered empty (60 seconds); set before Start.
    void SetIdleAnswer(std::chrono::milliseconds idleAnswer) { m_idleAnswer = idleAnswer; }
    // Whether clicks are taken on the HTTP server's own thread as they arrive (the default), or routed with
    // every other request on the request thread; set before Start.
    void SetQuickClicks(bool bQuick) { m_bQuickClicks = bQuick; }

    // For tests: called as a poll is about to be recorded (on the request thread, or on the HTTP server's own
    // for a poll refused there), and on the thread that let a parked poll go once its record (if any) is gone.
    // Set before Start.
    enum class PollStep { Recording, Departed };
    using PollHook = std::function<void(PollStep step, quint64 qwRequestId)>;
    void SetPollHook(PollHook hook) { m_pollHook = std::move(hook); }

    // The pages, on the request thread; the device page is built on the user-interface thread, which owns
    // the devices, while the request thread waits.
    BOOL ServeSizePage(CHttpApiServer& server, const HTTP_REQUEST& request);
    BOOL ServeDevicePage(CHttpApiServer& server, const HTTP_REQUEST& request);
    BOOL RenderIconPng(const QByteArray& abUrl, std::vector<BYTE>& abPng, DWORD* pcbPng);
    BOOL ServeResourcePage(CHttpApiServer& server, const HTTP_REQUEST& request, UINT nResourceId,
                           const char* pszContentType);

private:
    // A thread message to the push thread: TM_WEB_STATE_CHANGED with the new state, and what the push
    // thread needs of the button, taken on the user-interface thread; an empty text ends the thread.
    struct STATE_CHANGE {
        UINT message = 0;
        WPARAM wParam = 0;
        QByteArray abText; // "{GUID}:state"
        WORD nDevice = 0;  // the button's device number, 1-based
    };

    void RequestThreadProc();
    WORD ClickAtOnce(const HTTP_REQUEST& request);
    bool RefusePollBeyondShare(const HTTP_REQUEST& request);
    void Route(const HTTP_REQUEST& request);
    void RouteGet(const HTTP_REQUEST& request);
    void RoutePost(const HTTP_REQUEST& request);
    void AnswerIcon(const HTTP_REQUEST& request);
    bool IsAcceptedRequest(const HTTP_REQUEST& request) const;
    void AnswerClick(const HTTP_REQUEST& request);
    WORD ClickStatus(const HTTP_REQUEST& request);
    bool RegisterOnGuiThread(const QByteArray& guid);
    void ParkPoll(const HTTP_REQUEST& request);
    bool ShareTaken(const CAddressIP& address, quint64* pqwReplaced) const;
    void Quit(const HTTP_REQUEST& request);
    void Depart(quint64 qwRequestId);
    void Answer(const HTTP_REQUEST& request, WORD nStatus, const char* pszReason);

    void PushThreadProc();
    void PostPush(STATE_CHANGE change);
    bool WaitForPush(STATE_CHANGE* pChange);
    bool SleepUnlessStopped(std::chrono::milliseconds wait);
    bool SettleClients();
    std::vector<quint64> TakeClients(const STATE_CHANGE& change);
    void AnswerClients(const STATE_CHANGE& change, const std::vector<quint64>& answered);

    CQuilvane2Dlg& m_dlg;
    std::unique_ptr<std::thread> m_pRequestThread;
    std::atomic_bool m_bStop{false};
    CHttpApiServer m_server;
    QString m_strHost;
    QString m_strPort;
    QString m_strPath;
    std::mutex m_mutex; // guards m_mapClients
    std::unique_ptr<std::thread> m_pPushThread;
    QHash<CAddressIP, CONNECTION> m_mapClients;
    int m_nParkedPolls = 0; // records of m_mapClients with a poll parked

    CMessageTarget* m_pTarget = nullptr; // the main window's, while running
    std::chrono::milliseconds m_idleAnswer = HTTP_SERVER_GUARDS().idleAnswer;
    bool m_bQuickClicks = true;
    PollHook m_pollHook;
    QString m_strMachineName;
    QStringList m_hostNames; // further accepted Host names
    std::mutex m_pushLock;   // guards m_pushQueue
    std::condition_variable m_pushWake;
    std::deque<STATE_CHANGE> m_pushQueue;
};
