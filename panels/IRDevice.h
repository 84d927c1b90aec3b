#pragma once
// A device panel as a model: one controlled appliance with its items (buttons, groups, state groups), its
// name and GUID, the interface slots it sends through, its send settings, colours, activators and the
// power-on wait. Its window is a separate view; the model is complete without one (the web interface and
// automation read it whether or not a panel is shown).
#include "drivers/DongleSlot.h"
#include "drivers/SendDevice.h"
#include "panels/ColorDef.h"
#include "panels/PanelItems.h"
#include "panels/QuilvaneButton.h"
#include "panels/UserButtonArray.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <atomic>

class CBase_IO;
class CIRDevicePanel;
class QWidget;
class CDeviceDelayButton;
class CIRSignal;
class CUserButton;
class IExportWriter;

// m_wFlags
constexpr WORD DEVF_HIDE_OUTSIDE_LEARN = 0x0001; // the tab shows only in Learn Mode; not on the web either
constexpr WORD DEVF_NO_WEB = 0x0002;             // left out of the web interface only

// m_nSendMethod
constexpr int SENDMETHOD_PLAIN = 0;
constexpr int SENDMETHOD_ALTERNATE = 1;
constexpr int SENDMETHOD_ALL_SEGMENTS = 2;

// Kinds of power-on wait: after the power-on button became current, or after a state group's shift.
constexpr int POWERWAIT_POWER_ON = 1;
constexpr int POWERWAIT_DEVICE = 2;

class CIRDevice : public CObject, public ISendDevice
{
    DECLARE_SERIAL(CIRDevice)
public:
    CIRDevice();
    // Withdraws the device's queued sends from every driver and ends its running waits first.
    ~CIRDevice() override;
    CIRDevice(const CIRDevice&) = delete;
    CIRDevice& operator=(const CIRDevice&) = delete;

    // The link pass of a device saved on its own (device set, template): only links to delay steps and to
    // objects of this device; loading returns the send settings to their defaults.
    virtual void SerializeTemplateLinks(CArchive& ar);
    // The object body in the export stream; nothing unless the stream is storing.
    virtual void Export(IExportWriter& ex);
    // Loads by g_nConfigVersion, upgrading older files; stores the version-339 rows. While a template is
    // saved the GUID is written empty.
    void Serialize(CArchive& ar) override;
    // The link pass of the whole configuration: the items' links, the power-on button, the activators.
    void SerializeLinks(CArchive& ar);
    void ExportLinks(IExportWriter& ex);
    void CollectExportImages(IExportWriter& ex);

    // Read by driver threads.
    int GetZone() const override { return m_nZone.load(std::memory_order_relaxed); }
    void SetZone(int zone) { m_nZone.store(zone, std::memory_order_relaxed); }

    // The name without CR, LF and TAB.
    QString GetName() const;
    // An empty name is ignored; the device then gets a GUID when it has none. Returns -1.
    int SetName(const QString& name);
    // FALSE, with the GUID left empty, when the system gives none.
    BOOL EnsureGuid();

    int GetItemCount() const { return m_pItems.GetCount(); }
    // An index outside 0..count-1 throws std::invalid_argument.
    CObject* GetItemAt(int i) const { return m_pItems.GetAt(i); }
    // Takes the object (a button or a group) as the last item.
    void AddItem(CObject* item) { m_pItems.Append(item); }
    BOOL Contains(CObject* object) const { return m_pItems.Contains(object); }
    // Removes item i without deleting it; null for an index out of range.
    CObject* DetachItemAt(int i) { return m_pItems.DetachAt(i); }
    // The old item leaves the panel (no parent, no device) and replacement takes its entry, or the entry
    // goes when replacement is null. TRUE at once when they are the same item; FALSE when old is no item.
    BOOL ReplaceItem(CObject* oldItem, CObject* replacement);
    // Every group item gets this device; for files that stored no device in their groups.
    void AttachGroups();
    // Files before 328: every group item gets the number-pad upgrade and the layout of its kit template at the
    // kit's size.
    void UpgradeGroups();
    // Before the device is deleted: its items are unlinked and deleted, the last first, every open driver
    // drops the device's queued sends, and the panel's window goes.
    void DestroyPanel();

    // The panel's window as a child of parent, panel pixels large, centred in the display area (panel's
    // parent coordinates) two pixels left of the exact centre, with the items' windows, the first on top.
    void ShowPanel(QWidget* parent, const QRect& displayArea, QSize panelPixels);
    // The panel's window goes (the items' windows with it); the model stays.
    void ClosePanel();
    CIRDevicePanel* GetPanel() const;
    // The items and the panel take changed colours.
    void RefreshColors();
    // The tip of a button on the panel: none for a button that shows its label.
    QString OnToolTipText(CUserButton* button);
    // The first button whose key trigger is code is clicked (direct); FALSE when none has it.
    BOOL ClickKeyTrigger(DWORD code);
    // Removes and deletes one of the device's items, asking first (unless bNoAsk) when other objects refer
    // to it; an object that is no item (a group's child) is left alone. Returns 0.
    int DeleteItem(BOOL bNoAsk, CObject* item);
    // The item's new index, last (the bottom of the panel's stack); -1 when it is no item.
    int MoveItemToEnd(CObject* item);
    // The first item after start whose layout rectangle lies wholly inside rect; -1 for none, an empty rect,
    // or a start outside -1..count-1.
    int FindItemInRect(int start, const RECT& rect) const;
    // The object becomes the last item where it is on the screen. TRUE.
    BOOL AdoptItem(CObject* object);
    // A new item modelled on the copied button or group (its looks, not its signals, actions or triggers),
    // centred on the point (panel pixels) and starting on even coordinates; null without a copied object.
    CObject* CloneCopiedObject(CObject* copied, QPoint point);
    // The button kit's drop (UM_BUTTONKIT_DROP): a button or group made from the ghosts of the last drag, when
    // the first ghost lies wholly inside the panel; the ghosts go in every case. Returns the new item or null.
    CObject* BuildFromTemplate();
    // The device property sheet; its Cancel puts back the colours the sheet changed while it ran.
    void RunProperties();
    // The signal editor of the device's signal family for the signal of the button, placed beside it.
    void EditSignal(CQuilvaneButton* button, CIRSignal* signal, const QString& title);
    // The panel's commands: Escape (swallowed), "Device Properties..." and "Create Clipboard Clone" at the
    // point. FALSE for any other.
    BOOL OnCommand(UINT id, QPoint point);

    // Selector: CLRSEL_FILL or CLRSEL_TEXT, with CLRSEL_GROUP_DEFAULT (wins) or CLRSEL_BUTTON_DEFAULT for
    // the defaults of groups and buttons, else the panel's own. 1 with the colour when set; 0 with the
    // system colour when not; -1 (nothing written) for bits 6 or 7 without bit 4 or 5.
    int GetColor(DWORD selector, COLORREF* out) const;
    // Sets or (null) clears the colour; 0 for the selectors GetColor refuses, else 1. Does not redraw.
    int SetColor(DWORD selector, const COLORREF* color);
    CUserButtonArray* GetActivators() { return &m_aActivators; }

    // The signal family of the interface type of the first selected slot; SIGFAM_IR when none is selected.
    int GetSignalFamily() const;
    // The first selected slot with an interface, open without error when bSkipFailed; its type's UEI
    // support and learning must equal ueiWish and learnWish when those are 0 or more. -1 when none.
    int FindDongleSlot(BOOL bSkipFailed, int ueiWish, int learnWish) const;
    // Re-registers the items' IR triggers when the signal family changed or bForce.
    void UpdateSignalFamily(BOOL bForce);
    // Slots 1 to 3 whose interface is gone are no longer selected (slot 0 always stays).
    void DropMissingDongles();
    void UpdateTimerRegistrations();

    // Hands sig to the driver of every selected slot that has one, with the device's delay factor, band,
    // repeat and zone, once per variant of the send method; holdOwner is the button whose pressed state a
    // driver watches while it repeats the signal (null: none). Returns the driver calls made. A full ring
    // never holds the caller: the send queues behind it. A send a driver does not queue is dropped with a
    // status message.
    int SendSignal(CIRSignal* sig, CUserButton* holdOwner);
    // FALSE when an activator that is a state button is not current; in Learn Mode with bShowMessage the
    // refusal shows in the status line.
    BOOL CanAct(BOOL bShowMessage);
    // While the power-on wait runs the click is queued for the wait's end (0); else -1 and the caller
    // goes on with the click.
    int DeferClick(CObject* item, WORD code, LPARAM argument);
    BOOL IsPowerOnWaitActive() const { return m_nPowerOnWaits > 0; }
    // A power-on button is set and the wait is above 0 seconds.
    BOOL HasPowerOnWait() const { return m_pPowerOnButton && m_tsPowerOnWait > 0; }
    // Starts the power-on wait when stateButton, now current, is the power-on button; the running waits,
    // else 0.
    int OnStateShift(CUserButton* stateButton);
    // Counts one more running wait ending wait seconds from now (a later end replaces an earlier one) and
    // queues its end marker as a delayed click at that end; returns the running waits.
    int StartPowerOnWait(CTimeSpan wait, int kind);
    // The marker's click: one wait less, and the marker (one of this device's) is deleted. Returns 0.
    int EndPowerOnWait(CDeviceDelayButton* marker);

    // FALSE (nothing written) when a pointer is null or the type or code is unset.
    BOOL GetUeiCode(int* type, int* code, int* repeat) const;
    // Ignored unless both type and code are set (not -1).
    void SetUeiCode(int type, int code, int repeat);

    // Keeps the button in m_pKeyTriggers exactly while its key trigger is set; only user buttons count.
    void UpdateKeyTriggerList(CObject* button);
    // Rebuilds m_pKeyTriggers from the items.
    void AfterLoad();
    const QList<CUserButton*>& GetKeyTriggers() const { return m_pKeyTriggers; }
    // Takes an entry off the list by its address alone (the button may be gone).
    void DropKeyTrigger(const CUserButton* button) { m_pKeyTriggers.removeAll(button); }

    // Moves every reference to oldObject held by the items, the power-on button and the activators to
    // newObject (null drops them); only a user button can replace one. Returns how many there were.
    int ReplaceReference(CObject* oldObject, CObject* newObject);
    // ReplaceReference, and for a group each child of oldObject to the child of newObject at its index.
    void ReplaceReferenceDeep(CObject* oldObject, CObject* newObject);
    int ReportReferences(CObject* target, const ReferenceReporter& report);

    int ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList);
    int ApplyDeviceCodeToAll();
    // Finds an item by its "-"-separated path (automation); out is left unchanged when nothing matches.
    void FindItemByName(const QString& path, CQuilvaneButton** out) const;
    // Takes over another device's settings and copies of its items ("Insert Copy"); the copies' links
    // that pointed at the source's objects point at the copies. Name, GUID, UEI code, repeat, zone, unit
    // code, power-on button and wait, send method and activators stay this device's own.
    void CopyFrom(CIRDevice* source);

    DWORD m_dwEditLock = 0; // not 0: the device can be neither deleted nor edited; set only by loading
    WORD m_wFlags = 0;      // DEVF_...
    QString m_strName;
    QByteArray m_aDongles;    // exactly 4 entries; nonzero: the device sends through that slot
    QByteArray m_aGuid;       // 16 bytes, or empty until EnsureGuid
    int m_nBand = 0;          // 0 low band, 1 high band, 3 no carrier, else a carrier in kHz
    BYTE m_nDelayFactor = 25; // handed to the drivers with every send
    CUserButton* m_pPowerOnButton = nullptr;
    CTimeSpan m_tsPowerOnWait = 0;
    int m_nSendMethod = SENDMETHOD_PLAIN;
    int m_nDeviceType = -1; // row of g_pTypeCodeTable; -1 none
    CColor_Def m_cdPanel;
    CColor_Def m_cdGroupDefault;
    CColor_Def m_cdButtonDefault;
    int m_nRepeat = 0;
    int m_nUnitCode = 0; // filter of the items' IR triggers
    RECT m_rcPanel;      // the panel's client rectangle in pixels, while a window shows it
    DWORD m_dwReserved2 = 0;
    QString m_strTipText;
    CUserButtonArray m_aActivators;
    int m_nSignalFamily = 0; // as UpdateSignalFamily last saw it
    int m_nUeiType = -1;
    int m_nUeiCode = -1;
    qint64 m_tPowerOnWaitEnd = 0; // seconds since 1970
    int m_nPowerOnWaits = 0;
    BYTE m_nVariantCounter = 0;
    BOOL m_bMovingAll = 0;

private:
    void StoreRows(CArchive& ar);
    void LoadRows(CArchive& ar, int version, QString& name);
    void LoadSendRows(CArchive& ar, int version);
    void LoadIdentityRows(CArchive& ar, int version);
    void LoadLinks(CArchive& ar, bool bPowerOn, bool bActivators);
    void ResetSendSettings();
    void CopyItemFrom(CObject* sourceItem);
    void SendPass(CIRSignal* sig, CUserButton* holdOwner, int segment, QList<bool>& queued);
    void ShowSendStatus(const QList<bool>& queued);
    bool QueueOnDriver(CBase_IO& driver, CIRSignal* sig, CUserButton* holdOwner, int segment);

    std::atomic<int> m_nZone = 0; // output zone (emitter port) of the interfaces
    CPanelItems m_pItems;
    QList<CUserButton*> m_pKeyTriggers;        // the buttons whose key trigger is set, in registration order
    QList<CDeviceDelayButton*> m_aWaitMarkers; // owned: the end markers of the running waits
    QPointer<CIRDevicePanel> m_pPanel;         // while the device's tab is selected
};
