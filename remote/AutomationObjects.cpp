/*
 * Answers calls on the automation objects by table lookup. ResolveAutoPath turns a path into an
 * AutoTarget, FindAutoMember finds the member in the table of that target's kind, and the member's
 * function reads the live model through the AutoCall it is handed. Objects go back to the client
 * as paths made from handles, so the next call on them is resolved afresh. Member functions rely
 * on the target field that fits their kind being set and on arguments that already match the
 * signature, and test neither. CAutoEnumerators holds what lasts between calls: a list of paths
 * and a position for each enumerator.
 */
#include "remote/AutomationObjects.h"

#include "app/Quilvane2Dlg.h"
#include "panels/ButtonGroup.h"
#include "panels/ClickableHandle.h"
#include "panels/IRDevice.h"
#include "panels/MainWindowMessages.h"
#include "panels/PanelGeometry.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "platform/MulDiv.h"

#include <QStringList>
#include <algorithm>

namespace
{

constexpr char kUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr qint16 kDeviceType = 10;
constexpr int kHorizontalPanelUnits = 40000;
constexpr int kVerticalPanelUnits = 80000;

const QString kRoot = QLatin1String(kAutomationRootPath);
const QString kDevicesPath = QStringLiteral("/Quilvane2/Devices");
// The closing slash keeps "/Quilvane2/Devices" from being taken for a device path, and lets the
// handle follow directly.
const QString kDevicePrefix = QStringLiteral("/Quilvane2/Device/");
const QString kButtonPrefix = QStringLiteral("/Quilvane2/Button/");
const QString kEnumPrefix = QStringLiteral("/Quilvane2/Enum/");
const QString kCollectionNode = QStringLiteral("Buttons");

AutoOutcome Value(const QVariant& value)
{
    return {value, {}, {}};
}

AutoOutcome Fail(const QString& text)
{
    return AutoOutcome::Error(kAutomationFailed, text);
}

QDBusObjectPath NullObject()
{
    // A D-Bus object path cannot be empty, so the root path stands for "no object".
    return QDBusObjectPath(QStringLiteral("/"));
}

// 2 state group, 1 other group, 0 anything else.
qint16 ItemType(CQuilvaneButton* item)
{
    // The state group is tested first because it counts as a group too: callers take any non-zero
    // type for a CButtonGroup, so the other order would answer 1 for it.
    if (dynamic_cast<CStateGroup*>(item))
        return 2;
    return dynamic_cast<CButtonGroup*>(item) ? 1 : 0;
}

// A COLORREF (0x00BBGGRR) as 0xRRGGBB.
qint32 RgbOf(COLORREF color)
{
    // For example 0x00332211, with blue 0x33, green 0x22 and red 0x11, becomes 0x112233.
    return qint32(((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF));
}

// Pixels in panel units; Failed while the panel's scale is unknown.
AutoOutcome PanelUnits(const RECT& rect)
{
    // The scales are divisors below, so zero or a negative value has to be stopped here.
    if (g_nPanelScaleX <= 0 || g_nPanelScaleY <= 0)
        return Fail(QStringLiteral("The panel's scale is not known yet."));
    // The four numbers are left, top, width and height, not the right and bottom edges. With a
    // horizontal scale of 400, a left edge at pixel 100 gives 100 * 40000 / 400 = 10000.
    return Value(QVariant::fromValue(QList<int>{MulDiv(rect.left, kHorizontalPanelUnits, g_nPanelScaleX),
                                                MulDiv(rect.top, kVerticalPanelUnits, g_nPanelScaleY),
                                                MulDiv(rect.right - rect.left, kHorizontalPanelUnits, g_nPanelScaleX),
                                                MulDiv(rect.bottom - rect.top, kVerticalPanelUnits, g_nPanelScaleY)}));
}

// The device named exactly, and in it the item of the "-"-separated label path.
CQuilvaneButton* FindItem(const CQuilvane2Dlg& dlg, const QString& deviceName, const QString& path)
{
    CIRDevice* device = nullptr;
    if (!dlg.FindDeviceByName(deviceName, device))
        return nullptr;
    CQuilvaneButton* item = nullptr;
    // The result of the search is not looked at: item stays null unless the search sets it, and
    // callers test for null.
    device->FindItemByName(path, &item);
    return item;
}

// --- the collections: devices, a device's items, a group's children

int ElementCount(const AutoCall& call)
{
    switch (call.target.kind) {
    case AutoKind::Devices:
        return call.dlg.GetDeviceCount();
    case AutoKind::DeviceButtons:
        return call.target.device->GetItemCount();
    // Only GroupButtons comes here, since the collection table serves just the three collection
    // kinds.
    default:
        return call.target.item->GetButtonCount();
    }
}

QDBusObjectPath ElementPath(const AutoCall& call, int index)
{
    switch (call.target.kind) {
    case AutoKind::Devices:
        return AutoDevicePath(call.dlg.GetDevice(index));
    case AutoKind::DeviceButtons:
        return AutoButtonPath(AsClickable(call.target.device->GetItemAt(index)));
    default:
        // The cast is not tested because ResolveAutoPath refuses a GroupButtons path whose item is
        // no group.
        return AutoButtonPath(AsClickable(dynamic_cast<CButtonGroup*>(call.target.item)->GetItemAt(index)));
    }
}

AutoOutcome CollectionItem(const AutoCall& call)
{
    // 1-based; the index less one is taken as 16 bits, as it always was.
    const qint16 given = call.args.at(0).value<qint16>();
    // Item 1 gives index 0, and 0 gives -1 and is refused below. The narrowing makes -32768 wrap
    // round to 32767, which then has to pass the upper bound like any other index.
    const int index = qint16(given - 1);
    const int count = ElementCount(call);
    if (index < 0 || index >= count)
        return AutoOutcome::Error(kAutomationInvalidArgs,
                                  QStringLiteral("Item %1 is outside 1 to %2.").arg(given).arg(count));
    return Value(QVariant::fromValue(ElementPath(call, index)));
}

AutoOutcome CollectionNewEnum(const AutoCall& call)
{
    // The paths are collected now, so the enumerator does not follow later changes of the
    // collection. A path whose object is deleted in the meantime is still handed out, and answers
    // an error when it is called.
    QList<QDBusObjectPath> elements;
    const int count = ElementCount(call);
    for (int i = 0; i < count; ++i)
        elements.append(ElementPath(call, i));
    return Value(QVariant::fromValue(call.enums.Make(std::move(elements))));
}

// The second column guards the functions: Item may read argument 0 because a call with another
// signature is refused before it gets this far. A row marked as a property must take no arguments,
// since a property read passes an empty list.
constexpr AutoMember kCollectionMembers[] = {
    {"Item", "n", "index", "o", false, CollectionItem},
    {"_NewEnum", "", "", "o", true, CollectionNewEnum},
};

// --- the application

AutoOutcome AppDeviceCount(const AutoCall& call)
{
    // The table declares the result as "n", so the count is narrowed to 16 bits; a plain int would
    // go out as "i" and contradict the introspection.
    return Value(QVariant::fromValue(qint16(call.dlg.GetDeviceCount())));
}

AutoOutcome AppDevices(const AutoCall&)
{
    return Value(QVariant::fromValue(QDBusObjectPath(kDevicesPath)));
}

// TRUE when a registered button with that GUID was clicked, as a web page clicks it.
AutoOutcome AppClick(const AutoCall& call)
{
    QByteArray guid;
    // Text that is no GUID is answered with false, not with an error.
    if (!GuidFromText(call.args.at(0).toString(), guid))
        return Value(false);
    // The message carries a pointer into the local guid. That works because OnMessage is called
    // directly and returns before guid goes away; a posted message would find the buffer gone.
    return Value(call.dlg.OnMessage(UM_CLICK_BUTTON_GUID, 0, LPARAM(guid.constData())) >= 0);
}

AutoOutcome AppClickButton(const AutoCall& call)
{
    CQuilvaneButton* item = FindItem(call.dlg, call.args.at(0).toString(), call.args.at(1).toString());
    if (!item)
        return Value(false);
    item->Click(CLICK_DIRECT, 0, 0);
    return Value(true);
}

// The digits' buttons are the children of the group that holds prefix-<first digit>, clicked in order; a
// digit without a button is passed over.
AutoOutcome AppClickNumber(const AutoCall& call)
{
    const QString digits = call.args.at(2).toString();
    if (digits.isEmpty())
        return Value(false);
    // With prefix "Num" and digits "12" this looks for "Num-1"; the group around that button is
    // then searched for "1" and "2" by their bare labels.
    CQuilvaneButton* first =
        FindItem(call.dlg, call.args.at(0).toString(), call.args.at(1).toString() + QLatin1Char('-') + digits.front());
    CQuilvaneButton* parent = first ? AsClickable(first->GetParentView()) : nullptr;
    // Without a button for the first digit there is no group to search, so nothing is clicked,
    // even if later digits have buttons.
    if (!parent)
        return Value(false);
    for (const QChar digit : digits) {
        CQuilvaneButton* button = nullptr;
        if (parent->FindByName(QString(digit), &button) == 1 && button)
            button->Click(CLICK_DIRECT, 0, 0);
    }
    // True means that the group was found, not that every digit had a button.
    return Value(true);
}

AutoOutcome AppFindButton(const AutoCall& call)
{
    return Value(QVariant::fromValue(
        AutoButtonPath(FindItem(call.dlg, call.args.at(0).toString(), call.args.at(1).toString()))));
}

// GetClick and Release have no function because the server handles them: the answer to GetClick
// must wait for the user, and Release concerns the calling client rather than the model.
constexpr AutoMember kAppMembers[] = {
    {"DeviceCount", "", "", "n", true, AppDeviceCount},
    {"Devices", "", "", "o", true, AppDevices},
    {"GetClick", "s", "prompt", "o", false, nullptr},
    {"Click", "s", "guid", "b", false, AppClick},
    {"ClickButton", "ss", "device button", "b", false, AppClickButton},
    {"ClickNumber", "sss", "device prefix digits", "b", false, AppClickNumber},
    {"FindButton", "ss", "device button", "o", false, AppFindButton},
    {"Release", "", "", "", false, nullptr},
};

// --- a device

AutoOutcome DeviceName(const AutoCall& call)
{
    return Value(call.target.device->GetName());
}

AutoOutcome DeviceButtons(const AutoCall& call)
{
    // Handle 7 gives "/Quilvane2/Device/7/Buttons", which HandleInPath later splits into the
    // handle and the collection node again.
    return Value(QVariant::fromValue(
        QDBusObjectPath(AutoDevicePath(call.target.device).path() + QLatin1Char('/') + kCollectionNode)));
}

AutoOutcome DeviceButtonCount(const AutoCall& call)
{
    return Value(QVariant::fromValue(qint16(call.target.device->GetItemCount())));
}

AutoOutcome DeviceType(const AutoCall&)
{
    return Value(QVariant::fromValue(kDeviceType));
}

AutoOutcome DeviceIsHidden(const AutoCall& call)
{
    return Value((call.target.device->m_wFlags & DEVF_HIDE_OUTSIDE_LEARN) != 0);
}

// The panel shown in the main window, whichever device was asked.
AutoOutcome DevicePosSize(const AutoCall& call)
{
    const CIRDevice* shown = call.dlg.GetCurrentDevice();
    // A device can be current without having a panel, so both are tested. A failure here also
    // makes GetAll leave PosSize out instead of failing as a whole.
    if (!shown || !shown->GetPanel())
        return Fail(QStringLiteral("No device panel is shown."));
    return PanelUnits(shown->m_rcPanel);
}

AutoOutcome DeviceColor(const AutoCall& call)
{
    COLORREF color = 0;
    // A negative selector is sign-extended by the conversion: -1 is passed as 0xFFFFFFFF.
    const int found = call.target.device->GetColor(DWORD(call.args.at(0).value<qint16>()), &color);
    // A negative result answers 0, which a client cannot tell from black.
    return Value(found < 0 ? 0 : RgbOf(color));
}

constexpr AutoMember kDeviceMembers[] = {
    {"Name", "", "", "s", true, DeviceName},
    {"Buttons", "", "", "o", true, DeviceButtons},
    {"ButtonCount", "", "", "n", true, DeviceButtonCount},
    {"Type", "", "", "n", true, DeviceType},
    {"IsHidden", "", "", "b", true, DeviceIsHidden},
    {"PosSize", "", "", "ai", true, DevicePosSize},
    {"Color", "n", "selector", "i", false, DeviceColor},
};

// --- a button or group

AutoOutcome ButtonName(const AutoCall& call)
{
    return Value(call.target.item->GetName(1));
}

AutoOutcome ButtonType(const AutoCall& call)
{
    return Value(QVariant::fromValue(ItemType(call.target.item)));
}

AutoOutcome ButtonGrpCount(const AutoCall& call)
{
    // An item that is no group answers 0 here, not an error.
    return Value(QVariant::fromValue(qint16(ItemType(call.target.item) ? call.target.item->GetButtonCount() : 0)));
}

AutoOutcome ButtonGrpButtons(const AutoCall& call)
{
    // A plain button answers "/", because its own "/Buttons" path would be refused by
    // ResolveAutoPath.
    if (!ItemType(call.target.item))
        return Value(QVariant::fromValue(NullObject()));
    return Value(QVariant::fromValue(
        QDBusObjectPath(AutoButtonPath(call.target.item).path() + QLatin1Char('/') + kCollectionNode)));
}

AutoOutcome ButtonParent(const AutoCall& call)
{
    // An item inside a group has that group as its parent, and one placed directly on a panel has
    // the device, so the returned path may be of either kind.
    CObject* parent = call.target.item->GetParentView();
    if (auto* group = dynamic_cast<CButtonGroup*>(parent))
        return Value(QVariant::fromValue(AutoButtonPath(group)));
    if (auto* device = dynamic_cast<CIRDevice*>(parent))
        return Value(QVariant::fromValue(AutoDevicePath(device)));
    return Fail(QStringLiteral("The item is on no device panel."));
}

AutoOutcome ButtonPathName(const AutoCall& call)
{
    return Value(call.target.item->GetDeviceName() + QLatin1Char('/') + call.target.item->GetName(1));
}

// In the parent's client coordinates: a group's children relative to the group.
AutoOutcome ButtonPosSize(const AutoCall& call)
{
    return PanelUnits(call.target.item->GetLayoutRect(false));
}

AutoOutcome ButtonIconIndex(const AutoCall& call)
{
    return Value(QVariant::fromValue(qint16(call.target.item->GetIconIndex())));
}

AutoOutcome ButtonShortName(const AutoCall& call)
{
    return Value(call.target.item->GetName(-1));
}

AutoOutcome ButtonIconSize(const AutoCall& call)
{
    return Value(QVariant::fromValue(qint16(call.target.item->GetIconSizeSetting())));
}

// The braced GUID the button is clicked by from now on; empty when it cannot be registered.
AutoOutcome ButtonRegTrigger(const AutoCall& call)
{
    auto* button = dynamic_cast<CUserButton*>(call.target.item);
    if (!button)
        return AutoOutcome::Error(kAutomationInvalidArgs, QStringLiteral("Only a button can be clicked by GUID."));
    // Registering comes first: the GUID is read from the button only after Register has accepted
    // it.
    if (!call.dlg.RemoteTriggers().Register(button, true))
        return Value(QString());
    return Value(GuidToText(button->m_aGuid));
}

AutoOutcome ButtonColor(const AutoCall& call)
{
    COLORREF color = 0;
    const int found = call.target.item->GetColor(DWORD(call.args.at(0).value<qint16>()), &color);
    return Value(found < 0 ? 0 : RgbOf(color));
}

// RegTrigger takes no arguments yet is not marked as a property, because it changes something:
// GetAll calls the function of each property and would register the button as a side effect.
constexpr AutoMember kButtonMembers[] = {
    {"Name", "", "", "s", true, ButtonName},
    {"Type", "", "", "n", true, ButtonType},
    {"GrpCount", "", "", "n", true, ButtonGrpCount},
    {"GrpButtons", "", "", "o", true, ButtonGrpButtons},
    {"Parent", "", "", "o", true, ButtonParent},
    {"PathName", "", "", "s", true, ButtonPathName},
    {"PosSize", "", "", "ai", true, ButtonPosSize},
    {"IconIndex", "", "", "n", true, ButtonIconIndex},
    {"ShortName", "", "", "s", true, ButtonShortName},
    {"IconSize", "", "", "n", true, ButtonIconSize},
    {"RegTrigger", "", "", "s", false, ButtonRegTrigger},
    {"Color", "n", "selector", "i", false, ButtonColor},
};

// --- an enumerator

AutoOutcome EnumNext(const AutoCall& call)
{
    return Value(QVariant::fromValue(call.enums.Next(call.target.enumId, call.args.at(0).value<quint32>())));
}

AutoOutcome EnumSkip(const AutoCall& call)
{
    return Value(call.enums.Skip(call.target.enumId, call.args.at(0).value<quint32>()));
}

AutoOutcome EnumReset(const AutoCall& call)
{
    call.enums.Reset(call.target.enumId);
    return {};
}

AutoOutcome EnumClone(const AutoCall& call)
{
    return Value(QVariant::fromValue(call.enums.Clone(call.target.enumId)));
}

AutoOutcome EnumRelease(const AutoCall& call)
{
    // From here on the enumerator's path still has the right form but resolves to Failed.
    call.enums.Release(call.target.enumId);
    return {};
}

constexpr AutoMember kEnumMembers[] = {
    {"Next", "u", "count", "ao", false, EnumNext}, {"Skip", "u", "count", "b", false, EnumSkip},
    {"Reset", "", "", "", false, EnumReset},       {"Clone", "", "", "o", false, EnumClone},
    {"Release", "", "", "", false, EnumRelease},
};

// The number after prefix, and what follows it ("" or "/Buttons"); 0 when the path is not of that form.
LPARAM HandleInPath(const QString& path, const QString& prefix, QString& rest)
{
    // For prefix "/Quilvane2/Button/" the path "/Quilvane2/Button/12/Buttons" leaves the tail
    // "12/Buttons"; the result is 12 and rest is "Buttons". rest is written only once the prefix
    // has matched.
    if (!path.startsWith(prefix))
        return 0;
    const QString tail = path.mid(prefix.size());
    const qsizetype slash = tail.indexOf(QLatin1Char('/'));
    rest = slash < 0 ? QString() : tail.mid(slash + 1);
    bool ok = false;
    const qulonglong handle = tail.left(slash < 0 ? tail.size() : slash).toULongLong(&ok);
    // Since 0 also means failure, a path ending in "/0" names nothing, and no real object may have
    // the handle 0.
    return ok ? LPARAM(handle) : 0;
}

} // namespace

QDBusObjectPath CAutoEnumerators::Make(QList<QDBusObjectPath> elements)
{
    // The list is held by a shared pointer to const, so clones can use it together while each
    // keeps its own position.
    return Add({std::make_shared<const QList<QDBusObjectPath>>(std::move(elements)), 0});
}

QDBusObjectPath CAutoEnumerators::Add(Enumerator enumerator)
{
    // Room is made before inserting, so the table never holds more than kMaxEnumerators
    // afterwards. The map is ordered by id and ids only grow, so its first entry is the oldest.
    while (m_enums.size() >= kMaxEnumerators)
        m_enums.erase(m_enums.begin());
    // Ids start at 1 and are not reused: an old path cannot reach a newer enumerator, and 0 stays
    // free as the failure value of HandleInPath.
    m_enums.emplace(++m_lastId, std::move(enumerator));
    return QDBusObjectPath(kEnumPrefix + QString::number(m_lastId));
}

QList<QDBusObjectPath> CAutoEnumerators::Next(quint64 id, quint32 count)
{
    // at() throws for an unknown id. ResolveAutoPath has tested Exists within the same call, so
    // the id is still in the table here.
    Enumerator& e = m_enums.at(id);
    // With 5 elements, position 3 and count 10, n is 2 and the position ends at 5. A further call
    // then returns an empty list, which is how a client sees the end.
    const qsizetype n = std::min<qsizetype>(e.elements->size() - e.current, qsizetype(count));
    const QList<QDBusObjectPath> taken = e.elements->mid(e.current, n);
    e.current += n;
    return taken;
}

bool CAutoEnumerators::Skip(quint64 id, quint32 count)
{
    Enumerator& e = m_enums.at(id);
    const qsizetype n = std::min<qsizetype>(e.elements->size() - e.current, qsizetype(count));
    e.current += n;
    // With 2 elements left, skipping 3 moves to the end and answers false; skipping 0 answers
    // true, even at the end.
    return n == qsizetype(count);
}

void CAutoEnumerators::Reset(quint64 id)
{
    m_enums.at(id).current = 0;
}

QDBusObjectPath CAutoEnumerators::Clone(quint64 id)
{
    // The enumerator is copied into the argument before Add runs, so the clone survives even if
    // Add drops its source as the oldest. It starts at the source's present position and moves on
    // its own from there.
    return Add(m_enums.at(id));
}

QList<quint64> CAutoEnumerators::Ids() const
{
    QList<quint64> ids;
    for (const auto& [id, enumerator] : m_enums)
        ids.append(id);
    return ids;
}

QString AutoInterfaceName(AutoKind kind)
{
    // These names are compared with the interface a client sends and are printed by introspection,
    // so changing one breaks existing clients.
    switch (kind) {
    case AutoKind::Root:
        return QStringLiteral("Quilvane2.App");
    case AutoKind::Devices:
        return QStringLiteral("Quilvane2.DeviceCollection");
    case AutoKind::Device:
        return QStringLiteral("Quilvane2.Device");
    case AutoKind::DeviceButtons:
        return QStringLiteral("Quilvane2.ButtonCollection");
    case AutoKind::Button:
        return QStringLiteral("Quilvane2.Button");
    case AutoKind::GroupButtons:
        return QStringLiteral("Quilvane2.ButtonGroup");
    case AutoKind::Enum:
        return QStringLiteral("Quilvane2.Enum");
    }
    return {};
}

std::span<const AutoMember> AutoMembers(AutoKind kind)
{
    switch (kind) {
    case AutoKind::Root:
        return kAppMembers;
    case AutoKind::Device:
        return kDeviceMembers;
    case AutoKind::Button:
        return kButtonMembers;
    case AutoKind::Enum:
        return kEnumMembers;
    // The three collection kinds share one table. A new kind without a case of its own would end
    // up here too, and its calls would then go through target.item in ElementCount.
    default:
        return kCollectionMembers;
    }
}

const AutoMember* FindAutoMember(AutoKind kind, const QString& name)
{
    // The comparison is case-sensitive. The pointer returned points into a constant table and
    // stays valid for the life of the program.
    for (const AutoMember& member : AutoMembers(kind)) {
        if (name == QLatin1String(member.name))
            return &member;
    }
    return nullptr;
}

AutoOutcome ResolveAutoPath(const QString& path, const CAutoEnumerators& enums, AutoTarget& target)
{
    // The error gives only the length, so an overlong path is not sent back.
    if (path.size() > kMaxAutomationText)
        return AutoOutcome::Error(kUnknownObject,
                                  QStringLiteral("No object has a path of %1 characters.").arg(path.size()));
    const AutoOutcome unknown = AutoOutcome::Error(kUnknownObject, QStringLiteral("No object at %1.").arg(path));
    QString rest;
    // The fixed paths are compared whole, and then each prefix is tried in turn; a result of 0
    // from HandleInPath lets the next branch have the path. On success the kind is set along with
    // the one field that goes with it.
    if (path == kRoot) {
        target.kind = AutoKind::Root;
    } else if (path == kDevicesPath) {
        target.kind = AutoKind::Devices;
    } else if (const LPARAM handle = HandleInPath(path, kDevicePrefix, rest)) {
        if (!rest.isEmpty() && rest != kCollectionNode)
            return unknown;
        target.kind = rest.isEmpty() ? AutoKind::Device : AutoKind::DeviceButtons;
        target.device = DeviceFromHandle(handle);
        // A well-formed path without a live device answers Failed rather than UnknownObject, so a
        // client can tell a stale path from a malformed one.
        if (!target.device)
            return Fail(QStringLiteral("The device of %1 no longer exists.").arg(path));
    } else if (const LPARAM item = HandleInPath(path, kButtonPrefix, rest)) {
        if (!rest.isEmpty() && rest != kCollectionNode)
            return unknown;
        target.kind = rest.isEmpty() ? AutoKind::Button : AutoKind::GroupButtons;
        target.item = ClickableFromHandle(item);
        if (!target.item)
            return Fail(QStringLiteral("The button of %1 no longer exists.").arg(path));
        // Tested here once, so that the collection functions may treat the item as a group without
        // asking again.
        if (target.kind == AutoKind::GroupButtons && !ItemType(target.item))
            return Fail(QStringLiteral("The item of %1 is no group.").arg(path));
    } else if (const LPARAM id = HandleInPath(path, kEnumPrefix, rest); id && rest.isEmpty()) {
        target.kind = AutoKind::Enum;
        target.enumId = quint64(id);
        if (!enums.Exists(target.enumId))
            return Fail(QStringLiteral("The enumerator %1 has been released.").arg(path));
    } else {
        return unknown;
    }
    return {};
}

namespace
{

// An item's node under the buttons' path, then those of what it holds.
void AppendButtonNodes(CQuilvaneButton* item, QStringList& nodes)
{
    // The tree is flattened: a group and its children, at whatever depth, become siblings directly
    // under the button path, with each group ahead of what it holds. This fits the paths, which
    // carry a single handle and no nesting.
    nodes.append(QString::number(ClickableHandle(item)));
    if (ItemType(item)) {
        const auto* group = static_cast<CButtonGroup*>(item);
        for (int i = 0; i < item->GetButtonCount(); ++i)
            AppendButtonNodes(AsClickable(group->GetItemAt(i)), nodes);
    }
}

} // namespace

QStringList AutoChildNodes(const QString& path, const CQuilvane2Dlg& dlg, const CAutoEnumerators& enums)
{
    // Intermediate paths such as "/Quilvane2/Device" have children though they name no object, so
    // they are compared here before ResolveAutoPath is asked.
    QStringList nodes;
    if (path == QLatin1String(kAutomationTreePath)) {
        nodes = {QStringLiteral("App"), QStringLiteral("Devices"), QStringLiteral("Device"), QStringLiteral("Button"),
                 QStringLiteral("Enum")};
    } else if (path + QLatin1Char('/') == kDevicePrefix) {
        // The path arrives without its closing slash, which is why one is added before it is
        // compared with the prefix.
        for (int i = 0; i < dlg.GetDeviceCount(); ++i)
            nodes.append(QString::number(DeviceHandle(dlg.GetDevice(i))));
    } else if (path + QLatin1Char('/') == kButtonPrefix) {
        for (int i = 0; i < dlg.GetDeviceCount(); ++i) {
            const CIRDevice* device = dlg.GetDevice(i);
            for (int j = 0; j < device->GetItemCount(); ++j)
                AppendButtonNodes(AsClickable(device->GetItemAt(j)), nodes);
        }
    } else if (path + QLatin1Char('/') == kEnumPrefix) {
        for (const quint64 id : enums.Ids())
            nodes.append(QString::number(id));
    } else {
        // What remains has at most the one child "Buttons", and only if it is a device or a group.
        // Plain buttons, collections, enumerators and unknown paths give an empty list.
        AutoTarget target;
        if (!ResolveAutoPath(path, enums, target).Failed() &&
            (target.kind == AutoKind::Device || (target.kind == AutoKind::Button && ItemType(target.item))))
            nodes.append(kCollectionNode);
    }
    return nodes;
}

QDBusObjectPath AutoDevicePath(CIRDevice* device)
{
    return device ? QDBusObjectPath(kDevicePrefix + QString::number(DeviceHandle(device))) : NullObject();
}

QDBusObjectPath AutoButtonPath(CQuilvaneButton* item)
{
    return item ? QDBusObjectPath(kButtonPrefix + QString::number(ClickableHandle(item))) : NullObject();
}

AutoOutcome AutoPickedButton(CQuilvaneButton* picked)
{
    // The cast also gives null for a null pick, so that is answered with the same error.
    if (!dynamic_cast<CUserButton*>(picked))
        return Fail(QStringLiteral("The picked object is no button."));
    return Value(QVariant::fromValue(AutoButtonPath(picked)));
}
