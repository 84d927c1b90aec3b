#pragma once
// A button the user places on a device panel or in a button group, as a model: label, icon, colours,
// style, rectangle, the signal it sends, its IR, key and time triggers, its action with the action's data,
// its macro steps and activators, and the GUID by which browsers and other programs name it. Its window
// is a separate view; this class works without one.
//
// Rectangles: m_rcLayout is what the file keeps, in panel units; m_rcWindow is the same rectangle in
// pixels of the panel shown now. The view moves m_rcWindow; SyncLayoutRect carries real moves back.
#include "drivers/HoldOwner.h"
#include "drivers/IRSignal.h"
#include "drivers/KeyAction.h"
#include "panels/ColorDef.h"
#include "panels/QuilvaneButton.h"
#include "panels/TimeTrigger.h"
#include "panels/UserButtonArray.h"

#include <QFont>
#include <QList>
#include <QPointer>

#include <memory>

class CUserButtonView;
class QFontMetrics;

// m_wFlags
constexpr WORD BTNFLAG_HIDE_LABEL = 1; // "Don't Show Text in Label": the window shows no text; the label stays

// m_dwStyle bits that the model reads.
constexpr DWORD BS_ICON = 0x40;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;

// m_nAction
constexpr DWORD ACTION_NONE = 0;
constexpr DWORD ACTION_SEND = 1;
constexpr DWORD ACTION_MACRO = 2;
constexpr DWORD ACTION_RUN = 3;
constexpr DWORD ACTION_KEYBOARD = 4;
constexpr DWORD ACTION_SEND_HOLD = 5;

// The hold-owner part carries the pressed state and the sends queued in drivers that name the button; a
// button that goes away has every send queue withdraw those first.
class CUserButton : public CObject, public CQuilvaneButton, public CHoldOwner
{
    DECLARE_SERIAL(CUserButton)
public:
    CUserButton() = default;
    // The window goes with the button.
    ~CUserButton() override;
    CUserButton(const CUserButton&) = delete;
    CUserButton& operator=(const CUserButton&) = delete;

    // Takes over another button's properties (the paste of copied properties). References that macros
    // and activators hold to source move to this button when bNoAsk or when the user agrees; activators are
    // copied then, or else only with bCopyActivators. Rectangle, parents, GUID, time trigger and style stay.
    virtual void CopyFrom(CUserButton* source, BOOL bCopyActivators, BOOL bNoAsk);
    // The object body in the export stream; nothing unless the stream is storing.
    virtual void Export(IExportWriter& ex);
    // Loads by g_nConfigVersion, upgrading older files; stores the version-339 rows. While a device
    // template is saved (ButtonHost().IsSavingTemplate) the signals keep only their names and no GUID or
    // time trigger is written.
    void Serialize(CArchive& ar) override;

    // The Learn-Mode menu's commands and the editors that the property pages run; FALSE for an id it does not
    // handle.
    virtual BOOL OnCommand(UINT id, LPARAM lParam);
    // Runs a command as if its menu item had been chosen.
    BOOL DoCommand(UINT id, LPARAM lParam) { return OnCommand(id, lParam); }

    // Gives the button a GUID when it has none. FALSE when the system gives none.
    BOOL EnsureGuid();
    WORD GetFlags() const { return m_wFlags; }
    // Clears the bits of remove, then sets those of add; returns the flags.
    WORD ModifyFlags(WORD remove, WORD add);
    // Sets the button up after loading or creation: parent, style, pixel rectangle (and the stored one
    // while it is empty), GUID, icon and label. The label is taken by value: setting the icon may rename
    // the button, and the given label still has the last word. Returns the icon code.
    int CreateButton(CObject* parentView, QString label, DWORD style, const RECT& rect, int icon, int textSize,
                     int iconSize);
    // Brings m_rcLayout up to the window's rectangle before it is stored or exported. Converting to pixels
    // and back truncates, so a difference under two pixels is taken as rounding, not a move, unless
    // m_bForceLayoutSync says the user moved the button.
    void SyncLayoutRect();

    // The icon a file older than version 327 meant: an icon-style label named an icon resource with a
    // two-character size suffix. Found: the label is emptied. Not found: the icon style goes. -1 for none.
    static int DeriveIcon(QString& label, DWORD& style);

    // The holder (device or group) must agree, then the button's own state-button activators; a refusal of
    // the button's own shows in Learn Mode when bShowMessage is set.
    BOOL CanAct(BOOL bShowMessage);
    // Sends m_sigCommand through the device; holdOwner repeats it while held (null: once).
    void SendCommand(CUserButton* holdOwner);
    // m_sigTrigger is defined for the device's signal family.
    BOOL HasIrTrigger();
    // The IR trigger's name; FALSE when the trigger is not defined.
    BOOL GetIrTriggerDescription(QString& out);
    // The received signal matches the IR trigger, for the device's family and unit code.
    BOOL MatchIrTrigger(const CIRSignal* received);

    // The window rectangle moved to (0, 0), less the themed frame; an empty rectangle as it is.
    RECT GetContentRect() const;
    // The largest icon size index (1 to 6) whose icon fits the content rectangle; 0 when none does.
    int GetBestIconSize() const;

    // Takes the icon (-1 removes it) at a size setting (-1 best fit). A label that was empty or the old
    // icon's name becomes the new icon's name, hidden when the icon changes. Nothing changes unless bForce
    // or the icon or the setting differ.
    void UpdateIcon(int icon, int iconSize, BOOL bForce);
    // Takes the label at a text size setting (0..23, else best fit: the largest label font whose measured
    // block fits the content rectangle, less the icon's room, within a group's limit). Nothing changes
    // unless bForce or the label or the setting differ; nothing is fitted while the rectangle is empty.
    // A best fit is measured when the font in use is first read (FontUsed), from the button as it was here.
    void UpdateLabelLayout(const QString& label, int textSize, BOOL bForce);
    // The label font in use: index into the label fonts.
    int FontUsed() const;
    // Off: every best fit is measured at once, as the label is taken (the plain way the deferred one must match).
    static void SetLabelFitDeferred(bool bDeferred);
    // The block that the label takes in font at most wmax pixels wide: on one line when it fits, else
    // broken at words, with room for descenders and brackets. Returns the drawing format: 0x25 one centred
    // line, 0x11 centred and broken at words.
    static UINT MeasureLabel(const QFont& font, const QString& label, int wmax, QSize& out);
    static UINT MeasureLabel(const QFontMetrics& metrics, const QString& label, int wmax, QSize& out);
    // The same from the label's line (LabelLine), measured already.
    static UINT MeasureLabel(const QFontMetrics& metrics, const QString& label, int wmax, QSize line, QSize& out);
    // The label measured on one line, before any room is added: what MeasureLabel measures first.
    static QSize LabelLine(const QFontMetrics& metrics, const QString& label, int wmax);
    // What a block adds to its measured text for the height of the label's line: the room above, a pixel below,
    // and room for descenders and brackets.
    static int LabelBlockRoom(const QString& label, int lineHeight);
    // Empty when the window shows a text, else the label.
    QString GetTooltipText() const;
    // The text the window shows: none with the hide-label flag, or with an icon shown alone.
    QString GetWindowText() const;
    // Where the icon goes beside the label: 0 left, 2 above, 4 centred alone.
    int GetImageAlignment() const;
    CUserButtonView* GetView() const;

    // Forgets the key function and derives it again from the icon or label, as setting a function beyond
    // the key-function table does; returns it.
    int ResetFunctionKey();

    // The button's own colour (1), else its parent's default for buttons (2 when the parent answers, 0
    // when not); -1 without a parent.
    int GetColor(DWORD selector, COLORREF* out) override;
    int SetColor(DWORD selector, const COLORREF* color) override;
    // "[No Hold]" is CLICKCODE_NO_HOLD; a hold button names code 4 "[No Hold]", every other code nothing.
    int GetSignalCode(const QString& name) override;
    int GetSignalName(WORD code, QString& out) override;
    // Pressed first, then clicked as a left mouse press: a worker that takes the hold send at once already
    // sees the button held.
    void Press() override;
    void Release() override;
    // Runs the action once the activators agree. A send waits for the end of its device's power-on wait; a
    // macro that is running refuses a second run.
    int Click(DWORD flags, WORD code, LPARAM argument) override;
    BOOL GetSignalDescription(QString& out, int which) override;
    int GetFunctionKey() override;
    // An index beyond the key-function table derives the function again from icon or label and returns
    // it; else the button takes the function's icon and label where those came from the old function,
    // and the old function is returned.
    int SetFunctionKey(int function) override;
    CIRDevice* SetDevice(CIRDevice* device) override;
    int GetIconSizeSetting() override;
    BOOL SetHighlight(BOOL bHighlight) override;
    int GetFontHeight() override;
    void RefreshView(BOOL bRelayout) override;
    void CreateView() override;
    QIcon GetIcon(int sizeIndex) override;
    int GetTextSize(BOOL bCurrent) override;
    int GetIconIndex() override;
    // The rectangle in pixels of the parent's client area; the stored one follows in panel units.
    int SetLayoutRect(RECT rect) override;
    CObject* SetParentView(CObject* parent) override;
    void UpdateKeyTriggerRegistration() override;
    CObject* GetParentView() override;
    CIRDevice* GetDevice() final; // the owning device, read for every trigger of every received code
    RECT GetLayoutRect(BOOL bScreen) override;
    DWORD GetButtonStyle() override;
    CUserButtonArray* GetActivators() override;
    void UpdateListenRegistration() override;
    void UpdateTimerRegistration() override;
    // Macro steps take any replacement; activators only a user button, else the entries go.
    int ReplaceReference(CObject* oldObject, CObject* newObject) override;
    int ReportReferences(CObject* target, const ReferenceReporter& report) override;
    QString GetName(int mode) override;
    QString GetDeviceName() override;
    void SerializeLinks(CArchive& ar) override;
    void ExportLinks(IExportWriter& ex) override;
    void CollectExportImages(IExportWriter& ex) override;
    int GetButtonCount() override;
    int CountAllButtons() override;
    // Keeps only the steps and activators that are delay steps or lie on the button's own device.
    void SerializeTemplateLinks(CArchive& ar) override;
    int FindByName(const QString& name, CQuilvaneButton** out) override;
    // Before deletion: leaves every register and every list that names the button.
    void Unlink() override;
    int ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList) override;
    int ApplyDeviceCode() override;
    int SetCodeSignal(int type, int code, int repeat) override;

    DWORD m_dwReserved = 0;  // stored, exported and copied; read by nothing else
    CIRSignal m_sigCommand;  // sent by the send actions
    int m_nFunctionKey = -1; // row of g_pTypeCodeTable naming the button's key function; -1 none
    WORD m_wFlags = 0;       // BTNFLAG_...
    QString m_strLabel;
    DWORD m_dwStyle = 0;              // window style bits: BS_ICON, BS_BITMAP, BS_MULTILINE ...
    RECT m_rcWindow;                  // pixels in the parent's client area
    CObject* m_pParentView = nullptr; // the device or button group that holds the button
    int m_nIcon = -1;                 // icon code; -1 none
    int m_nIconSize = -1;             // icon size setting 0..6; -1 best fit
    int m_nIconSizeUsed = 0;          // the icon size in use
    int m_nTextSize = -1;             // label font setting 0..23; -1 best fit
    CIRDevice* m_pDevice = nullptr;   // the owning device panel
    RECT m_rcLayout;                  // panel units; what the file keeps
    BOOL m_bHighlight = 0;            // marked as the object being edited
    BOOL m_bMacroRunning = 0;         // a macro of this button is running
    BOOL m_bMenuLocked = 0;           // the Learn-Mode context menu does not open; set only by loading and copying
    BOOL m_bForceLayoutSync = 0;      // the next SyncLayoutRect takes the window rectangle exactly
    KEY_ACTION m_keyAction;           // data of the run-program and keyboard actions
    CColor_Def m_colors;
    CIRSignal m_sigTrigger;   // a received signal matching it clicks the button; its name describes it
    DWORD m_dwKeyTrigger = 0; // key code that clicks the button; 0 none
    QByteArray m_aGuid;       // 16 bytes, or empty until EnsureGuid
    CUserButtonArray m_activators;
    CUserButtonArray m_macroSteps;
    CTimeTrigger m_timeTrigger;
    DWORD m_nAction = ACTION_NONE;

private:
    int RunMacro(WORD code, LPARAM argument);
    void PlayKeys();
    void StoreRows(CArchive& ar);
    void LoadRows(CArchive& ar, int version);
    void LoadKeyAction(CArchive& ar, int version);
    void FinishLoad(int version);
    void DeriveFunctionKey();

    // What a best fit measures, taken when the label is laid out: the label, the room left for it, the
    // group's limit and the label fonts.
    struct LabelFit {
        QString label;
        int w = 0;
        int h = 0;
        int limit = 0;
        QList<QFont> fonts;
        int Measure() const;
    };
    LabelFit LabelFitNow() const;

    mutable int m_nFontUsed = 2;                   // the label font in use, once m_pLabelFit is measured
    mutable std::unique_ptr<LabelFit> m_pLabelFit; // a best fit not measured yet

    QPointer<CUserButtonView> m_pView; // while the panel shows the button
    void CopyActionData(const CUserButton& source);
    void CopyReferences(CUserButton* source, BOOL bCopyActivators, BOOL bNoAsk);
    void TakeIcon(int icon, int iconSize) { UpdateIcon(icon, iconSize, 1); }
    void TakeLabel(const QString& label, int textSize) { UpdateLabelLayout(label, textSize, 1); }
    // The first icon named like the function becomes the button's.
    void TakeFunctionIcon(int function);
    void PasteCopied();
    void EditCommand();
    void EditAppearance();
    void DeleteFromMenu();
};
