#pragma once
// The automation object model on the session bus: the name Quilvane2.App, its objects under /Quilvane2 as one
// virtual tree (AutomationObjects.h), each introspectable, its properties read-only. Calls are answered on the
// user-interface thread, in turn with the user's own actions. A client counts from its first call on the root
// until it calls Release there or leaves the bus; when the last one goes while the main window is hidden and
// not in the tray, the program ends.
#include "app/AutomationService.h"
#include "remote/AutomationObjects.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QSet>
#include <functional>

class CQuilvaneButton;

class CAutomationServer : public QDBusVirtualObject, public IAutomationServer
{
    Q_OBJECT
public:
    // Lets the user pick a button on the screen with the prompt shown, in a modal loop of its own: 0 with the
    // picked object, 1 when the prompt was closed, -1 when no pick could start.
    using ClickPrompt = std::function<int(CQuilvaneButton*& picked, const QString& prompt)>;

    // Closes the running prompt as the user's Cancel would.
    using PromptCancel = std::function<void()>;

    // Registers the objects and takes the name; a bus that refuses either is named on stderr, and the program
    // goes on without the object model. Without a prompt, GetClick fails. A pick whose caller leaves the bus
    // is ended through cancel.
    explicit CAutomationServer(CQuilvane2Dlg& dlg, ClickPrompt prompt = {},
                               const QDBusConnection& connection = QDBusConnection::sessionBus(),
                               PromptCancel cancel = {});
    ~CAutomationServer() override;
    CAutomationServer(const CAutomationServer&) = delete;
    CAutomationServer& operator=(const CAutomationServer&) = delete;

    bool IsRegistered() const { return m_bRegistered; }
    int ClientCount() const override { return int(m_clients.size()); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void Answer(const QDBusMessage& message);
    // The member's answer; bDeferred when it is sent later (GetClick).
    AutoOutcome Dispatch(const QDBusMessage& message, bool& bDeferred);
    AutoOutcome Properties(const QDBusMessage& message, const AutoTarget& target);
    void StartGetClick(const QDBusMessage& message);
    void Send(const QDBusMessage& message, const AutoOutcome& outcome) const;
    void CountClient(const QDBusMessage& message);
    void ForgetClient(const QString& client);
    // Asks the bus whether the client is still there, and forgets it when not.
    void CheckStillThere(const QString& client);
    // Watches the caller of the running pick, who may be gone already.
    void WatchPicker(const QString& caller);
    void PickerLeft(const QString& caller);

    CQuilvane2Dlg& m_dlg;
    ClickPrompt m_prompt;
    PromptCancel m_cancelPrompt;
    QString m_picker; // the unique bus name whose pick runs
    QDBusConnection m_connection;
    CAutoEnumerators m_enums;
    QSet<QString> m_clients; // unique bus names
    QDBusServiceWatcher m_watcher;
    bool m_bRegistered = false;
};
