/*
 * Serves the automation objects on the session bus. handleMessage brings calls onto the server's
 * own thread, where Dispatch resolves the path, checks interface, member and signature, and runs
 * the member's function. Answer sends the result at once, except for GetClick, whose reply waits
 * until the pick ends. Clients that call the application object are counted by bus name, and when
 * the last one releases it or leaves the bus, a program with neither a visible window nor a tray
 * icon is told to end. One watcher serves both the counted clients and the caller of a running
 * pick, so a name stays watched while either needs it.
 */
#include "remote/AutomationServer.h"

#include "app/Quilvane2Dlg.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace
{

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeerInterface = QStringLiteral("org.freedesktop.DBus.Peer");
constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kUnknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr char kPropertyReadOnly[] = "org.freedesktop.DBus.Error.PropertyReadOnly";

AutoOutcome InvalidArgs(const QString& text)
{
    return AutoOutcome::Error(kAutomationInvalidArgs, text);
}

// A text longer than any the program keeps names nothing; it is refused before it is searched for or echoed.
AutoOutcome RefuseLongTexts(const QVariantList& args)
{
    for (const QVariant& arg : args) {
        // The error names the limit and not the text, so an overlong argument is not echoed.
        if (arg.typeId() == QMetaType::QString && arg.toString().size() > kMaxAutomationText)
            return InvalidArgs(QStringLiteral("No text of more than %1 characters is taken.").arg(kMaxAutomationText));
    }
    return {};
}

// As much of a prompt as its window shows.
QString ShownPrompt(const QString& text)
{
    if (text.size() <= kMaxClickPrompt)
        return text;
    // Some characters take two UTF-16 units. If the 256th unit is the first half of such a pair,
    // the cut is made at 255, so that no half character is left at the end.
    return text.left(text.at(kMaxClickPrompt - 1).isHighSurrogate() ? kMaxClickPrompt - 1 : kMaxClickPrompt);
}

QString MemberXml(const AutoMember& member)
{
    QString xml = QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(member.name));
    const QStringList names = QString::fromLatin1(member.argNames).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Each character of the signature is taken as one argument: "ss" gives two of type "s". This
    // holds only for one-character types; an array such as "ai" would be split in two. value(i)
    // gives an empty name if argNames is too short.
    for (qsizetype i = 0; member.in[i]; ++i)
        xml += QStringLiteral("      <arg name=\"%1\" direction=\"in\" type=\"%2\"/>\n")
                   .arg(names.value(i), QString(QLatin1Char(member.in[i])));
    // The result is always one argument, so "ao" is written whole.
    if (*member.out)
        xml += QStringLiteral("      <arg direction=\"out\" type=\"%1\"/>\n").arg(QLatin1String(member.out));
    xml += QStringLiteral("    </method>\n");
    // A property is listed as a method as well, because Dispatch also accepts it as an ordinary
    // call. The annotation tells clients that no change signal comes, so they should not rely on
    // cached values.
    if (member.property)
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"read\">\n"
                              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                              "value=\"false\"/>\n    </property>\n")
                   .arg(QLatin1String(member.name), QLatin1String(member.out));
    return xml;
}

} // namespace

CAutomationServer::CAutomationServer(CQuilvane2Dlg& dlg, ClickPrompt prompt, const QDBusConnection& connection,
                                     PromptCancel cancel)
    : m_dlg(dlg), m_prompt(std::move(prompt)), m_cancelPrompt(std::move(cancel)), m_connection(connection),
      m_watcher(QString(), connection, QDBusServiceWatcher::WatchForUnregistration)
{
    // The order matters: PickerLeft clears m_picker, and only then does ForgetClient find that no
    // pick needs the name and stop watching it.
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& client) {
        PickerLeft(client);
        ForgetClient(client);
    });
    // The objects are registered before the name is claimed, so a client that sees the name appear
    // can call at once.
    QString reason;
    if (!m_connection.isConnected()) {
        reason = m_connection.lastError().message();
    } else if (!m_connection.registerVirtualObject(QLatin1String(kAutomationTreePath), this,
                                                   QDBusConnection::SubPath)) {
        reason = QStringLiteral("the objects under %1 are taken").arg(QLatin1String(kAutomationTreePath));
    } else if (!m_connection.registerService(QLatin1String(kAutomationBusName))) {
        reason = m_connection.lastError().message();
        // Without the name the objects are withdrawn again, so a failed start leaves nothing
        // behind on the bus.
        m_connection.unregisterObject(QLatin1String(kAutomationTreePath), QDBusConnection::UnregisterTree);
    } else {
        m_bRegistered = true;
    }
    if (!m_bRegistered)
        std::fprintf(stderr, "Quilvane2: the session bus name %s is not served, automation is off: %s\n",
                     kAutomationBusName, qUtf8Printable(reason));
}

CAutomationServer::~CAutomationServer()
{
    if (!m_bRegistered)
        return;
    // The name goes first, in reverse of the registration, so no client finds it with no objects
    // behind it.
    m_connection.unregisterService(QLatin1String(kAutomationBusName));
    m_connection.unregisterObject(QLatin1String(kAutomationTreePath), QDBusConnection::UnregisterTree);
}

QString CAutomationServer::introspect(const QString& path) const
{
    QString xml;
    AutoTarget target;
    if (!ResolveAutoPath(path, m_enums, target).Failed()) {
        xml += QStringLiteral("  <interface name=\"%1\">\n").arg(AutoInterfaceName(target.kind));
        for (const AutoMember& member : AutoMembers(target.kind))
            xml += MemberXml(member);
        xml += QStringLiteral("  </interface>\n");
    }
    // Children are listed even when the path did not resolve, since nodes like "/Quilvane2" exist
    // only to hold others.
    for (const QString& node : AutoChildNodes(path, m_dlg, m_enums))
        xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(node);
    return xml;
}

// The reply is always ours to send: it may come from the user-interface thread later.
bool CAutomationServer::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // Returning false leaves these to Qt, which answers introspection itself with the XML from
    // introspect().
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() == kIntrospectableInterface ||
        message.interface() == kPeerInterface)
        return false;
    message.setDelayedReply(true);
    // The model may only be touched on the user-interface thread. A queued call holds its own copy
    // of the message, and is dropped if the server is destroyed before it runs.
    if (QThread::currentThread() == thread())
        Answer(message);
    else
        QMetaObject::invokeMethod(
            this, [this, message] { Answer(message); }, Qt::QueuedConnection);
    return true;
}

void CAutomationServer::Answer(const QDBusMessage& message)
{
    bool bDeferred = false;
    const AutoOutcome outcome = Dispatch(message, bDeferred);
    if (!bDeferred)
        Send(message, outcome);
}

AutoOutcome CAutomationServer::Dispatch(const QDBusMessage& message, bool& bDeferred)
{
    AutoTarget target;
    if (AutoOutcome resolved = ResolveAutoPath(message.path(), m_enums, target); resolved.Failed())
        return resolved;
    const QString interface = AutoInterfaceName(target.kind);
    // Any call on the application object counts its sender, even one refused further down. Release
    // is left out: counting it would add a stranger and remove it again at once, which could end
    // the program.
    if (target.kind == AutoKind::Root && message.member() != QLatin1String("Release"))
        CountClient(message);
    if (message.interface() == kPropertiesInterface)
        return Properties(message, target);
    // D-Bus lets a method call omit the interface, so an empty one is accepted.
    if (!message.interface().isEmpty() && message.interface() != interface)
        return AutoOutcome::Error(kUnknownInterface,
                                  QStringLiteral("%1 has no interface %2.").arg(message.path(), message.interface()));
    const AutoMember* member = FindAutoMember(target.kind, message.member());
    if (!member)
        return AutoOutcome::Error(kUnknownMethod,
                                  QStringLiteral("%1 has no member %2.").arg(interface, message.member()));
    // This exact match is what allows member functions to use args.at() without testing the number
    // or types of arguments.
    if (message.signature() != QLatin1String(member->in))
        return InvalidArgs(QStringLiteral("%1.%2 takes (%3), not (%4).")
                               .arg(interface, message.member(), QLatin1String(member->in), message.signature()));
    if (member->call) {
        if (AutoOutcome refused = RefuseLongTexts(message.arguments()); refused.Failed())
            return refused;
        return member->call(AutoCall{m_dlg, m_enums, target, message.arguments()});
    }
    // Only Release and GetClick lack a function, so whatever is not Release starts a pick. Another
    // row with a null function would do so too.
    if (message.member() == QLatin1String("Release")) {
        ForgetClient(message.service());
        return {};
    }
    StartGetClick(message);
    bDeferred = true;
    return {};
}

AutoOutcome CAutomationServer::Properties(const QDBusMessage& message, const AutoTarget& target)
{
    const QString interface = AutoInterfaceName(target.kind);
    const QVariantList args = message.arguments();
    const QString member = message.member();
    const QString signature = message.signature();
    // The signature is part of the test, so the arguments read below are known to exist: one for
    // GetAll, at least two for Get and Set.
    const bool bKnown = (member == QLatin1String("Get") && signature == QLatin1String("ss")) ||
                        (member == QLatin1String("GetAll") && signature == QLatin1String("s")) ||
                        (member == QLatin1String("Set") && signature == QLatin1String("ssv"));
    if (!bKnown)
        return AutoOutcome::Error(
            kUnknownMethod, QStringLiteral("No method %1 (%2) in %3.").arg(member, signature, kPropertiesInterface));
    if (AutoOutcome refused = RefuseLongTexts(args); refused.Failed())
        return refused;
    // An empty interface name is accepted and means the object's own interface.
    if (!args.at(0).toString().isEmpty() && args.at(0).toString() != interface)
        return InvalidArgs(QStringLiteral("%1 has no interface %2.").arg(message.path(), args.at(0).toString()));
    const QVariantList none;
    const AutoCall call{m_dlg, m_enums, target, none};
    if (member == QLatin1String("GetAll")) {
        QVariantMap all;
        for (const AutoMember& property : AutoMembers(target.kind)) {
            if (!property.property)
                continue;
            // A property without a value now (no panel shown) is left out.
            if (const AutoOutcome value = property.call(call); !value.Failed())
                all.insert(QLatin1String(property.name), value.value);
        }
        return {QVariant::fromValue(all), {}, {}};
    }
    const AutoMember* property = FindAutoMember(target.kind, args.at(1).toString());
    // This comes before the test for Set, so setting an unknown name is reported as no property
    // rather than as read-only.
    if (!property || !property->property)
        return InvalidArgs(QStringLiteral("%1 has no property %2.").arg(interface, args.at(1).toString()));
    if (member == QLatin1String("Set"))
        return AutoOutcome::Error(kPropertyReadOnly,
                                  QStringLiteral("%1.%2 is read-only.").arg(interface, args.at(1).toString()));
    AutoOutcome value = property->call(call);
    // Get returns the D-Bus type "v", so the value is wrapped. The map of GetAll needs no
    // wrapping, because Qt sends the values of a QVariantMap as variants.
    if (!value.Failed())
        value.value = QVariant::fromValue(QDBusVariant(value.value));
    return value;
}

// The pick runs from the event loop rather than inside this call, and its answer goes when it ends; meanwhile
// the user-interface thread goes on, other calls included.
void CAutomationServer::StartGetClick(const QDBusMessage& message)
{
    // The prompt alone is cut rather than refused: only its window shows it.
    const QString prompt = ShownPrompt(message.arguments().at(0).toString());
    QTimer::singleShot(0, this, [this, message, prompt] {
        // Events go on being handled while the prompt is up, so the server can be destroyed before
        // it returns. The guarded pointer reveals that, and the copied connection still allows a
        // reply.
        const QPointer<CAutomationServer> self(this);
        const QDBusConnection connection = m_connection;
        if (QDialog* window = m_dlg.GetWindow(); window && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
        CQuilvaneButton* picked = nullptr;
        const QString caller = message.service();
        WatchPicker(caller);
        // 0 means that an object was picked, and 1 that the pick ended without one, which is
        // answered with "/". Any other result is an error, as is a missing prompt.
        const int result = m_prompt ? m_prompt(picked, prompt) : -1;
        if (self) {
            m_picker.clear();
            // The caller was counted when its call came in, so normally its watch stays. It is
            // dropped here if the caller was forgotten during the pick, when ForgetClient had to
            // leave the watch in place.
            if (!m_clients.contains(caller))
                m_watcher.removeWatchedService(caller);
        }
        AutoOutcome outcome;
        // self is tested before the result, because without the server the answer can only be an
        // error.
        if (!self)
            outcome = AutoOutcome::Error(kAutomationFailed, QStringLiteral("The program is ending."));
        else if (result == 1)
            outcome.value = QVariant::fromValue(AutoButtonPath(nullptr));
        else if (result == 0)
            outcome = AutoPickedButton(picked);
        else
            outcome = AutoOutcome::Error(kAutomationFailed,
                                         QStringLiteral("No button can be picked now: an edit or another pick runs."));
        if (self)
            self->Send(message, outcome);
        else if (message.isReplyRequired())
            connection.send(message.createErrorReply(outcome.errorName, outcome.errorText));
    });
}

void CAutomationServer::Send(const QDBusMessage& message, const AutoOutcome& outcome) const
{
    if (!message.isReplyRequired())
        return;
    // A member without a result leaves the value invalid and gets an empty reply, which still
    // tells the caller that the call is done.
    if (outcome.Failed())
        m_connection.send(message.createErrorReply(outcome.errorName, outcome.errorText));
    else
        m_connection.send(outcome.value.isValid() ? message.createReply(outcome.value) : message.createReply());
}

// A client that asked for no reply may be gone already, before its departure could be watched for.
void CAutomationServer::CountClient(const QDBusMessage& message)
{
    const QString client = message.service();
    // A sender without a name cannot be watched. The names form a set, so one Release undoes any
    // number of calls from the same client.
    if (client.isEmpty() || m_clients.contains(client))
        return;
    m_clients.insert(client);
    m_watcher.addWatchedService(client);
    if (!message.isReplyRequired())
        CheckStillThere(client);
}

void CAutomationServer::CheckStillThere(const QString& client)
{
    // The watcher reports only departures that come after it was set, so the bus is asked whether
    // the name still has an owner. The question is asynchronous and does not hold up the
    // user-interface thread.
    auto* check =
        new QDBusPendingCallWatcher(m_connection.interface()->asyncCall(QStringLiteral("NameHasOwner"), client), this);
    connect(check, &QDBusPendingCallWatcher::finished, this, [this, client](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> reply = *call;
        // If the question itself fails, the client is taken to be still there.
        if (reply.isValid() && !reply.value()) {
            PickerLeft(client);
            ForgetClient(client);
        }
        call->deleteLater();
    });
}

// The pick starts after its call was taken: by then its caller may have left unwatched.
void CAutomationServer::WatchPicker(const QString& caller)
{
    m_picker = caller;
    if (caller.isEmpty())
        return;
    // Watching starts before the question is asked, so a departure in between is not missed. It
    // may be reported twice, which PickerLeft and ForgetClient both bear.
    m_watcher.addWatchedService(caller);
    CheckStillThere(caller);
}

// Nobody is left to take the answer, and the prompt must not hold the pick from everybody else.
void CAutomationServer::PickerLeft(const QString& caller)
{
    if (caller.isEmpty() || caller != m_picker)
        return;
    // Cleared before the prompt is cancelled, so a second notice of the same departure finds
    // nothing left to cancel.
    m_picker.clear();
    if (m_cancelPrompt)
        m_cancelPrompt();
}

// The end is posted, as the window's other messages are, so that it comes after this call's answer.
void CAutomationServer::ForgetClient(const QString& client)
{
    // A client not in the set changes nothing, so a repeated Release or a late notice cannot ask
    // for the end again.
    if (!m_clients.remove(client))
        return;
    // A client that releases the application while its own pick runs stays watched, since its
    // departure must still cancel the prompt.
    if (client != m_picker)
        m_watcher.removeWatchedService(client);
    if (!m_clients.isEmpty())
        return;
    const QDialog* window = m_dlg.GetWindow();
    // A program that the user can see, or reach from the tray, goes on without clients, and one
    // that has already ended is not told again.
    if (window && !window->isVisible() && !m_dlg.IsInTray() && !m_dlg.IsEnded())
        PostMessage(m_dlg.MessageTarget(), WM_ENDSESSION, WPARAM(-1), 0);
}
