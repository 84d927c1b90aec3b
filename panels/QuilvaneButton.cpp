/*
 * Gives clickable objects their default behaviour: queries answer 0, -1, null or empty and
 * commands do nothing, so a derived class overrides only what it supports. The working parts are
 * shared helpers: the checks that come before a click, the building of names through the parent
 * chain, the geometry message and the cast from CObject. They call virtual methods such as
 * GetParentView and GetLayoutRect, so their results follow the overrides.
 */
#include "panels/QuilvaneButton.h"

#include "panels/ButtonHost.h"
#include "panels/ClickableHandle.h"
#include "platform/Archive.h"

#include <QFontInfo>
#include <cstdlib>

int CQuilvaneButton::GetSignalCode(const QString&)
{
    return 0;
}

int CQuilvaneButton::GetSignalName(WORD, QString& out)
{
    // Cleared even though the answer is 0, so the caller's string keeps no earlier name.
    out.clear();
    return 0;
}

void CQuilvaneButton::Press() {}

void CQuilvaneButton::Release() {}

int CQuilvaneButton::Click(DWORD, WORD, LPARAM)
{
    return 0;
}

int CQuilvaneButton::SetColor(DWORD, const COLORREF*)
{
    return 0;
}

int CQuilvaneButton::GetColor(DWORD, COLORREF*)
{
    return 0;
}

void CQuilvaneButton::ShowGeometryStatus(BOOL bPosition)
{
    // Shown in the units GetLayoutRect returns, without conversion. A rectangle of 100, 200, 500,
    // 800 gives "Position: 100 x 200" or "Size: 400 x 600".
    const RECT rect = GetLayoutRect(0);
    const QString text = bPosition
                             ? QStringLiteral("Position: %1 x %2").arg(rect.left).arg(rect.top)
                             : QStringLiteral("Size: %1 x %2").arg(rect.right - rect.left).arg(rect.bottom - rect.top);
    ButtonHost().ShowStatusMessage(text, 3000, 0);
}

int CQuilvaneButton::GetFunctionKey()
{
    return -1;
}

int CQuilvaneButton::SetFunctionKey(int)
{
    return -1;
}

BOOL CQuilvaneButton::SetHighlight(BOOL)
{
    return 0;
}

CIRDevice* CQuilvaneButton::SetDevice(CIRDevice*)
{
    return nullptr;
}

int CQuilvaneButton::GetIconSizeSetting()
{
    return -1;
}

int CQuilvaneButton::GetTextSize(BOOL)
{
    return -1;
}

int CQuilvaneButton::GetFontHeight()
{
    // QFontInfo reports the font actually in use, while QFont::pixelSize() is -1 for a font set in
    // points.
    return std::abs(QFontInfo(ButtonHost().MainWindowFont()).pixelSize());
}

int CQuilvaneButton::GetIconIndex()
{
    return -1;
}

void CQuilvaneButton::RefreshView(BOOL) {}

void CQuilvaneButton::CreateView() {}

int CQuilvaneButton::SetLayoutRect(RECT)
{
    return 0;
}

CObject* CQuilvaneButton::SetParentView(CObject*)
{
    return nullptr;
}

void CQuilvaneButton::UpdateKeyTriggerRegistration() {}

QIcon CQuilvaneButton::GetIcon(int)
{
    return {};
}

CObject* CQuilvaneButton::GetParentView()
{
    // CPanelItems compares this with the owner when it loads, so a class kept in such a list has
    // to override it together with SetParentView.
    return nullptr;
}

CIRDevice* CQuilvaneButton::GetDevice()
{
    return nullptr;
}

RECT CQuilvaneButton::GetLayoutRect(BOOL)
{
    return {};
}

CTimeSpan CQuilvaneButton::GetDelay()
{
    return 0;
}

DWORD CQuilvaneButton::GetButtonStyle()
{
    return 0;
}

CUserButtonArray* CQuilvaneButton::GetActivators()
{
    return nullptr;
}

BOOL CQuilvaneButton::Contains(CObject*)
{
    // An object does not count as containing itself; CPanelItems::Contains compares the item
    // separately before it asks.
    return 0;
}

void CQuilvaneButton::UpdateListenRegistration() {}

void CQuilvaneButton::UpdateTimerRegistration() {}

int CQuilvaneButton::ReplaceReference(CObject*, CObject*)
{
    return 0;
}

int CQuilvaneButton::ReportReferences(CObject*, const ReferenceReporter&)
{
    return 0;
}

void CQuilvaneButton::ApplyTracker(int) {}

int CQuilvaneButton::MatchTracker(const CIRSignal*)
{
    return 0;
}

void CQuilvaneButton::Unlink() {}

BOOL CQuilvaneButton::HasTracker(int)
{
    return 0;
}

BOOL CQuilvaneButton::GetSignalDescription(QString&, int)
{
    return 0;
}

QString CQuilvaneButton::GetName(int)
{
    return {};
}

QString CQuilvaneButton::GetSignalStatusText(int)
{
    return {};
}

QString CQuilvaneButton::GetDeviceName()
{
    return {};
}

void CQuilvaneButton::SerializeLinks(CArchive&) {}

void CQuilvaneButton::CollectExportImages(IExportWriter&) {}

void CQuilvaneButton::ExportLinks(IExportWriter&) {}

int CQuilvaneButton::GetButtonCount()
{
    return 0;
}

int CQuilvaneButton::CountAllButtons()
{
    return 0;
}

void CQuilvaneButton::SerializeTemplateLinks(CArchive&) {}

int CQuilvaneButton::ExchangeSignalPak(BOOL, QList<quint32>&, CObArray&)
{
    return 0;
}

int CQuilvaneButton::ApplyDeviceCode()
{
    return 0;
}

int CQuilvaneButton::SetCodeSignal(int, int, int)
{
    return 0;
}

int CQuilvaneButton::FindByName(const QString&, CQuilvaneButton**)
{
    // With 0 the output pointer stays untouched, and CPanelItems::FindByPath goes on to its next
    // item.
    return 0;
}

// An empty result tells the caller to carry out the click; a value means the click is settled and
// is what the caller should return.
std::optional<int> CQuilvaneButton::ClickPreamble(DWORD flags, WORD code, UINT pickCommand)
{
    CButtonHost& host = ButtonHost();
    if (!(flags & CLICK_DIRECT)) {
        // Picking comes before the CLICK_NOEXEC test, so a click that would execute nothing can
        // still choose this object. A waiting sink takes precedence over an open property sheet,
        // and CLICK_DIRECT skips both.
        if (host.IsClickSinkWaiting()) {
            host.NotifyClickSink(this, code);
            return 0;
        }
        if (host.IsPropSheetOpen()) {
            host.PostCommand(pickCommand, this);
            return 0;
        }
    }
    if ((flags & CLICK_NOEXEC) || code == CLICKCODE_IGNORE)
        return 1;
    return std::nullopt;
}

// A negative mode returns the raw label, mode 2 the object's own name without dashes, and other
// modes the name with its group's in front. In a group named "TV", the label "Vol-Up" gives
// "VolUp" in mode 2 and "TV-Vol-Up" in mode 0. Dropping the dashes in mode 2 leaves "-" free as
// the separator that FindByPath splits on.
QString CQuilvaneButton::NameFromLabel(const QString& label, int mode)
{
    if (mode < 0)
        return label;
    QString name = label;
    // Line breaks and tabs are removed, not replaced by spaces: a label of "Vol" and "Up" on two
    // lines becomes "VolUp".
    name.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char('\t'));
    if (mode == 2)
        return name.remove(QLatin1Char('-'));
    // Only groups are clickable parents; the device never takes part in the name.
    CQuilvaneButton* group = AsClickable(GetParentView());
    const QString prefix = group ? group->GetName(mode) : QString();
    // With either part empty the other stands alone, so no name gains a leading or trailing dash
    // here.
    if (prefix.isEmpty())
        return name;
    if (name.isEmpty())
        return prefix;
    return prefix + QLatin1Char('-') + name;
}

CQuilvaneButton::~CQuilvaneButton()
{
    // The derived parts are already destroyed at this point, so virtual calls on the object would
    // reach only the defaults above.
    ForgetClickableHandle(this);
}

CQuilvaneButton* AsClickable(CObject* object)
{
    // Null for a null object as well as for one of another class, so callers can pass a parent
    // pointer unchecked and test only the result.
    return dynamic_cast<CQuilvaneButton*>(object);
}
