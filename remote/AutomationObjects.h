#pragma once
// The objects of the automation model as outside programs see them on the session bus: the application, the
// collections of devices, of a device's items and of a group's children, devices, buttons (and groups) and
// enumerators. An object is a path that names its model object by handle, never by address, so a path whose
// object was deleted answers an error. Every member is listed in one table per interface, from which both the
// calls and the introspection are answered. Everything here runs on the user-interface thread.
#include "platform/WinTypes.h"

#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <span>

class CIRDevice;
class CQuilvane2Dlg;
class CQuilvaneButton;

inline constexpr char kAutomationRootPath[] = "/Quilvane2/App";
inline constexpr char kAutomationTreePath[] = "/Quilvane2";
inline constexpr char kAutomationFailed[] = "Quilvane2.Error.Failed";
inline constexpr char kAutomationInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

// The longest text a client may pass, object paths included: as long as the longest name the program's text
// fields take. A longer one names nothing, and is refused before it is copied, searched or echoed.
inline constexpr qsizetype kMaxAutomationText = 32767;
// A GetClick prompt is cut to this many characters, a few lines of its window: it is only shown, and laying
// out a longer one would hold the window.
inline constexpr qsizetype kMaxClickPrompt = 256;

enum class AutoKind { Root, Devices, Device, DeviceButtons, Button, GroupButtons, Enum };

// The object a path names, resolved for one call.
struct AutoTarget {
    AutoKind kind = AutoKind::Root;
    CIRDevice* device = nullptr;     // Device, DeviceButtons
    CQuilvaneButton* item = nullptr; // Button, GroupButtons
    quint64 enumId = 0;              // Enum
};

// A member's answer: a value (none for a member without result) or a D-Bus error with its text.
struct AutoOutcome {
    QVariant value;
    QString errorName;
    QString errorText;

    bool Failed() const { return !errorName.isEmpty(); }
    static AutoOutcome Error(const char* name, const QString& text) { return {{}, QLatin1String(name), text}; }
};

// Enumerators live until released or until more than kMaxEnumerators are made (the oldest goes first): a
// client that never releases them cannot grow the table without end. A clone shares its source's elements.
class CAutoEnumerators
{
public:
    static constexpr size_t kMaxEnumerators = 64;

    QDBusObjectPath Make(QList<QDBusObjectPath> elements);
    // Every operation below takes an id that exists.
    bool Exists(quint64 id) const { return m_enums.count(id) != 0; }
    // Up to count elements from the position, which moves past them.
    QList<QDBusObjectPath> Next(quint64 id, quint32 count);
    // TRUE when the whole count was skipped; the position stops at the end.
    bool Skip(quint64 id, quint32 count);
    void Reset(quint64 id);
    QDBusObjectPath Clone(quint64 id);
    void Release(quint64 id) { m_enums.erase(id); }
    QList<quint64> Ids() const;

private:
    struct Enumerator {
        std::shared_ptr<const QList<QDBusObjectPath>> elements;
        qsizetype current = 0;
    };
    QDBusObjectPath Add(Enumerator enumerator);

    std::map<quint64, Enumerator> m_enums;
    quint64 m_lastId = 0;
};

// What a member is handed: the main window, the enumerators, its object and the call's arguments (already
// checked against the member's signature).
struct AutoCall {
    CQuilvane2Dlg& dlg;
    CAutoEnumerators& enums;
    const AutoTarget& target;
    const QVariantList& args;
};

struct AutoMember {
    const char* name;
    const char* in;                            // argument signature
    const char* argNames;                      // space-separated, one per argument
    const char* out;                           // result signature, empty for none
    bool property;                             // also a read-only D-Bus property (no arguments)
    AutoOutcome (*call)(const AutoCall& call); // null: answered by the server itself
};

QString AutoInterfaceName(AutoKind kind);
std::span<const AutoMember> AutoMembers(AutoKind kind);
const AutoMember* FindAutoMember(AutoKind kind, const QString& name);

// The path's object; an error outcome for a path that names nothing (UnknownObject) or whose object is gone
// (Failed).
AutoOutcome ResolveAutoPath(const QString& path, const CAutoEnumerators& enums, AutoTarget& target);
// The paths below path, for introspection (the live devices, a device's button collection, a group's).
QStringList AutoChildNodes(const QString& path, const CQuilvane2Dlg& dlg, const CAutoEnumerators& enums);

QDBusObjectPath AutoDevicePath(CIRDevice* device);
// "/" for null.
QDBusObjectPath AutoButtonPath(CQuilvaneButton* item);
// The object a picked button gives to GetClick: its path, or Failed for an object that is no user button.
AutoOutcome AutoPickedButton(CQuilvaneButton* picked);
