#pragma once
// The one interface of everything that can be clicked on a device panel or named by a macro, activator
// list, cluster, trigger, the scheduler, the web server or automation. Models derive CObject first and this
// interface second; lists hold them as CObject* and convert with AsClickable.
//
// The interface has no data. Every operation has a neutral default; a class overrides only what applies
// to it, and callers rely on the defaults of the others (a group has no function key, a delay step no
// colour). The order of the declarations is the slot order the rest of the program is written against.
#include "platform/WinTypes.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class CArchive;
class CObArray;
class CObject;
class CIRDevice;
class CIRSignal;
class IExportWriter;
class CUserButtonArray;
class CQuilvaneButton;

// Seconds, signed.
using CTimeSpan = qint64;

// Click flags.
constexpr DWORD CLICK_DIRECT = 1; // run even while a dialog collects clicked objects or a property sheet is open
constexpr DWORD CLICK_NOEXEC = 2; // only offer the object to such a dialog or sheet, never run it

// Click codes: the variant of the object's action that a click runs.
constexpr WORD CLICKCODE_SHIFT_NEXT = 0;
constexpr WORD CLICKCODE_TRACK = 3;
constexpr WORD CLICKCODE_NO_HOLD = 4;
constexpr WORD CLICKCODE_PREV = 0x10;
constexpr WORD CLICKCODE_IGNORE = 0xF1;

// Colour selectors of GetColor and SetColor.
constexpr DWORD CLRSEL_FILL = 1;
constexpr DWORD CLRSEL_TEXT = 2;
constexpr DWORD CLRSEL_BUTTON_DEFAULT = 16; // a group's or device's default for the buttons inside it
constexpr DWORD CLRSEL_GROUP_DEFAULT = 32;  // a device's default for its groups

// Called once for each reference found: the object holding it (a button, group or device) and the string
// id of the kind of reference.
using ReferenceReporter = std::function<void(CObject* referrer, UINT kindStringId)>;

class CQuilvaneButton
{
public:
    virtual int GetSignalCode(const QString& name);
    virtual int GetSignalName(WORD code, QString& out);
    virtual void Press();
    virtual void Release();
    // Nonzero when the action ran or needed nothing; 0 when a waiting dialog or the property sheet took the
    // click, or the action was refused, deferred or blocked. argument: the user button that owns a hold
    // (whose pressed state repeats a hold send), 0 for the clicked button itself; it is pointer-sized.
    virtual int Click(DWORD flags, WORD code, LPARAM argument);
    virtual int SetColor(DWORD selector, const COLORREF* color);
    virtual int GetColor(DWORD selector, COLORREF* out);
    virtual void ShowGeometryStatus(BOOL bPosition);
    virtual int GetFunctionKey();
    virtual int SetFunctionKey(int function);
    virtual BOOL SetHighlight(BOOL bHighlight);
    virtual CIRDevice* SetDevice(CIRDevice* device);
    virtual int GetIconSizeSetting();
    virtual int GetTextSize(BOOL bCurrent);
    // Label font height in pixels; by default that of the main window's font.
    virtual int GetFontHeight();
    virtual int GetIconIndex();
    virtual void RefreshView(BOOL bErase);
    virtual void CreateView();
    virtual int SetLayoutRect(RECT rect);
    // The parent view is the model that holds the object: its device or its group.
    virtual CObject* SetParentView(CObject* parent);
    virtual void UpdateKeyTriggerRegistration();
    virtual QIcon GetIcon(int sizeIndex);
    virtual CObject* GetParentView();
    virtual CIRDevice* GetDevice();
    virtual RECT GetLayoutRect(BOOL bScreen);
    virtual CTimeSpan GetDelay();
    virtual DWORD GetButtonStyle();
    virtual CUserButtonArray* GetActivators();
    virtual BOOL Contains(CObject* object);
    virtual void UpdateListenRegistration();
    virtual void UpdateTimerRegistration();
    virtual int ReplaceReference(CObject* oldObject, CObject* newObject);
    virtual int ReportReferences(CObject* target, const ReferenceReporter& report);
    virtual void ApplyTracker(int which);
    virtual int MatchTracker(const CIRSignal* received);
    virtual void Unlink();
    virtual BOOL HasTracker(int which);
    virtual BOOL GetSignalDescription(QString& out, int which);
    virtual QString GetName(int mode);
    virtual QString GetSignalStatusText(int which);
    virtual QString GetDeviceName();
    virtual void SerializeLinks(CArchive& ar);
    virtual void CollectExportImages(IExportWriter& stream);
    virtual void ExportLinks(IExportWriter& stream);
    virtual int GetButtonCount();
    virtual int CountAllButtons();
    virtual void SerializeTemplateLinks(CArchive& ar);
    virtual int ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList);
    virtual int ApplyDeviceCode();
    virtual int SetCodeSignal(int type, int code, int repeat);
    virtual int FindByName(const QString& name, CQuilvaneButton** out);
    // A message that still names the object finds it gone (ClickableHandle.h).
    virtual ~CQuilvaneButton();

protected:
    // The first steps of every Click a mouse can reach. Without CLICK_DIRECT a waiting dialog gets the
    // object and code, or else an open property sheet gets pickCommand (ID_PICK_BUTTON or ID_PICK_GROUP)
    // with the object: the click ends with 0. An offer-only or ignored click ends with 1. Empty when the
    // class's own action is to run.
    std::optional<int> ClickPreamble(DWORD flags, WORD code, UINT pickCommand);

    // The name of an object with this label, by the naming rule every class follows: mode -1 the raw
    // label; other modes without line feeds, carriage returns and tabs; mode 2 also without '-' and
    // without prefix; every other mode prefixed with the enclosing groups' names, joined by '-'.
    QString NameFromLabel(const QString& label, int mode);
};

// The object's clickable interface, or null when it has none (or object is null).
CQuilvaneButton* AsClickable(CObject* object);
