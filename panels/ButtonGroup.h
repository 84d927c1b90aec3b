#pragma once
// A framed, optionally labelled group on a device panel, as a model: it owns its children (buttons, and in
// principle further groups) and gives them common colours, a text size limit and common activators. A
// plain group has no action; clicking it matters only while a dialog waits for a clicked object. Groups
// made from the button kit remember the kit template and its size. Its window is a separate view.
//
// Rectangles: m_rcLayout is what the file keeps, in panel units; m_rcWindow the same in pixels of the
// panel shown now.
#include "panels/ColorDef.h"
#include "panels/GroupLayout.h"
#include "panels/PanelItems.h"
#include "panels/QuilvaneButton.h"
#include "panels/UserButtonArray.h"

#include <QPointer>

class CButtonGroupView;
class CUserButton;

constexpr DWORD WS_BORDER = 0x00800000;

// Kit template ids that files hold; 0 = free layout.
constexpr int kTemplateTwoButtons = 1000;
constexpr int kTemplateFiveButtonRow = 1197;
constexpr int kTemplateNumberPad = 1085;

// Vertical panel units kept free for the label at the top of a group.
constexpr int kLabelRoomUnits = 600;

class CButtonGroup : public CObject, public CQuilvaneButton
{
    DECLARE_SERIAL(CButtonGroup)
public:
    CButtonGroup() = default;
    // The window goes with the group.
    ~CButtonGroup() override;
    CButtonGroup(const CButtonGroup&) = delete;
    CButtonGroup& operator=(const CButtonGroup&) = delete;

    // Sets the label; returns 1.
    virtual int SetLabel(const QString& label);
    // Takes over another group's label (when it has one), colours and text size limit, and pairwise the
    // properties of the children of the same kind, stopping at the first pair that differs; with bAll the
    // activators as well.
    virtual void CopyFrom(CButtonGroup* source, BOOL bAll);
    // Run after the children were made, so that a group with states can pick its first.
    virtual void InitState();
    // A new child button on this group with the group's device and no key function; returns it.
    virtual CUserButton* AddButton(const QString& label, DWORD style, const RECT& rect, int icon, int textSize,
                                   int iconSize);
    // Parent, label, style (plus WS_CLIPSIBLINGS), pixel rectangle (and the stored one while it is empty),
    // kit template and size. Makes no window; returns -1.
    virtual int SetupWindow(CObject* parentView, const QString& label, DWORD style, const RECT& rect, int templateId,
                            int templateSize);
    // The holder (device or group) must agree, then the group's own state-button activators; a refusal of
    // the group's own shows in Learn Mode when bShowMessage is set.
    virtual BOOL CanAct(BOOL bShowMessage);
    // The object body in the export stream; nothing unless the stream is storing.
    virtual void Export(IExportWriter& ex);
    // Loads by g_nConfigVersion, upgrading older files; stores the version-339 rows.
    void Serialize(CArchive& ar) override;

    int GetSignalName(WORD code, QString& out) override;
    void Press() override;
    int Click(DWORD flags, WORD code, LPARAM argument) override;
    int SetColor(DWORD selector, const COLORREF* color) override;
    int GetColor(DWORD selector, COLORREF* out) override;
    BOOL SetHighlight(BOOL bHighlight) override;
    void RefreshView(BOOL bRelayout) override;
    void CreateView() override;
    CIRDevice* SetDevice(CIRDevice* device) override;
    int GetTextSize(BOOL bCurrent) override;
    int SetLayoutRect(RECT rect) override;
    CObject* SetParentView(CObject* parent) override;
    void UpdateKeyTriggerRegistration() override;
    CObject* GetParentView() override;
    CIRDevice* GetDevice() override;
    RECT GetLayoutRect(BOOL bScreen) override;
    DWORD GetButtonStyle() override;
    CUserButtonArray* GetActivators() override;
    BOOL Contains(CObject* object) override;
    void UpdateListenRegistration() override;
    void UpdateTimerRegistration() override;
    int ReplaceReference(CObject* oldObject, CObject* newObject) override;
    void Unlink() override;
    int ReportReferences(CObject* target, const ReferenceReporter& report) override;
    QString GetName(int mode) override;
    QString GetDeviceName() override;
    void SerializeLinks(CArchive& ar) override;
    void CollectExportImages(IExportWriter& ex) override;
    void ExportLinks(IExportWriter& ex) override;
    int GetButtonCount() override;
    int CountAllButtons() override;
    void SerializeTemplateLinks(CArchive& ar) override;
    int ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList) override;
    int ApplyDeviceCode() override;
    int SetCodeSignal(int type, int code, int repeat) override;
    int FindByName(const QString& name, CQuilvaneButton** out) override;

    // An index outside the children throws std::invalid_argument.
    CObject* GetItemAt(int i) const { return m_pChildren.GetAt(i); }
    // Takes the object (a button or a group) as the last child.
    void AddChild(CObject* child) { m_pChildren.Append(child); }
    // The old child leaves the group (no parent) and replacement takes its entry, or the entry goes when
    // replacement is null. FALSE when old is no child.
    BOOL ReplaceChild(CObject* oldChild, CObject* replacement);
    // The child's new index; -1 when it is no child, -2 for a kit group, whose order is the template's.
    int MoveChildToEnd(CObject* child);
    // Reserves or frees the label room at the top, moving the children; returns the room in pixels
    // (negative when freed), also when nothing changed.
    int SetLabelShown(BOOL bShown);
    // Sets the group up as a copy of model's layout at rect (pixels in parent's client area): label,
    // style, kit template, label room, colours and a copy of each child. Text size limit and activators
    // are not taken (CopyFrom does that).
    void CreateFrom(CObject* parentView, CButtonGroup* model, const RECT& rect);
    // Brings m_rcLayout up to the window's rectangle before it is stored or exported.
    void SyncLayoutRect();
    // Files before 328 kept a ten-key number pad; it gets the kit pad's two blank keys, around the 0.
    void FixNumberPad();
    int GetTemplateId() const { return m_nTemplateId; }
    int GetTextSizeLimit() const { return m_nTextSizeLimit; }
    CButtonGroupView* GetView() const;

    // The group that holds this one, or null for a group on the panel.
    CButtonGroup* GetParentGroup() const;
    // Deletes the whole top-level group (a nested group asks its parent): unless bNoAsk, a group with children
    // asks first. The device deletes it, asking about references unless bNoAsk. 1 when it went, else 0.
    int RequestDelete(BOOL bNoAsk, CObject* object);
    // Every other item of the device lying wholly inside the group becomes its child where it is on the screen.
    void BindButtons();
    // Every child becomes a device item where it is on the screen (a kit group asks first) and the empty group
    // goes to the back; FALSE when the question was refused.
    BOOL UnbindButtons();
    // The group goes to the end of the device's items, the bottom of the panel.
    void SendToBack();
    // A kit group takes the layout of its template at size n (0..3); the previous size, or -1 when the group
    // has no template, n is out of range or the kit gives no layout.
    virtual int SetTemplateSize(int n);
    // The children take the ghosts' layout and the group the size around them; -1 with fewer than two ghosts
    // inside the box, else 1.
    int ApplyTemplate(const KitGhosts& ghosts);
    // The appearance dialog; its Cancel puts back the label, the four colours and the text size limit.
    void RunAppearance();
    // The copied group's properties, after a yes to overwriting them; FALSE when nothing was pasted. The copied
    // object is forgotten then, and an open property sheet on the group or inside it turns to it again.
    BOOL PasteProperties();

    BOOL m_bHighlight = 0;   // marked as the group being edited
    BOOL m_bLabelShown = 0;  // label room is reserved at the top
    int m_nTemplateId = 0;   // kit template the group came from; 0 none
    int m_nTemplateSize = 0; // 0 kit size, 1 "M", 2 "L", 3 "XL"
    QString m_strTipText;
    RECT m_rcLayout; // panel units; what the file keeps
    QString m_strLabel;
    DWORD m_dwStyle = 0;
    RECT m_rcWindow;                  // pixels in the parent's client area
    CObject* m_pParentView = nullptr; // the device, or the group holding this one
    CIRDevice* m_pDevice = nullptr;
    CColor_Def m_cdGroup;         // the group's own colours
    CColor_Def m_cdButtonDefault; // default colours of the buttons inside
    BOOL m_bForceLayoutSync = 0;  // the next SyncLayoutRect takes the window rectangle exactly
    CUserButtonArray m_aActivators;
    int m_nTextSizeLimit = 23; // largest label font index of the children; 23 is no limit

protected:
    // Gives a new button the group's device, sets it up as a child and appends it; returns it.
    CUserButton* AppendButton(CUserButton* button, const QString& label, DWORD style, const RECT& rect, int icon,
                              int textSize, int iconSize);

    CPanelItems m_pChildren;

private:
    QPointer<CButtonGroupView> m_pView; // while the panel shows the group
    void StoreRows(CArchive& ar);
    void LoadRows(CArchive& ar, int version);
    void CopyChildFrom(CObject* modelChild);
};

// What the parent of a button or group answers for a colour: a device through CIRDevice::GetColor, a group
// through its GetColor, any other parent through the object's device (0 without one). Callers handle a
// missing parent.
int AskParentColor(CObject* parentView, CIRDevice* device, DWORD selector, COLORREF* out);
