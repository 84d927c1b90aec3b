/*
 * Sets up, saves, loads, exports and copies a button. Loading runs from Serialize through
 * LoadRows, which reads the fields each file version holds, to FinishLoad, which converts old
 * values and passes the result to CreateButton. Macro steps and activators travel separately
 * through SerializeLinks, which must come after the rows because it may choose the action from the
 * loaded signal. StoreRows and LoadRows share one field order, so a change to one must be matched
 * in the other under a version test.
 */
#include "panels/UserButton.h"

#include "drivers/ConstantTables.h"
#include "drivers/ExportWriter.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/KeyFunctions.h"
#include "panels/PanelGeometry.h"
#include "panels/SignalRows.h"
#include "platform/Guid.h"
#include "platform/ResString.h"

#include <algorithm>

IMPLEMENT_SERIAL(CUserButton, CObject, kCurrentSchema)

namespace
{
constexpr UINT IDS_IR_TRIGGER = 2250;
constexpr UINT IDS_MOVE_REFERENCES = 2113;
constexpr UINT IDS_BUTTON = 2120;
constexpr UINT IDS_COPY_BUTTON = 2256;

// Older files kept macro steps and activators as plain object arrays; each entry is clicked plainly.
void LoadPlainList(CArchive& ar, CUserButtonArray& list)
{
    list.RemoveAll();
    list.AppendPlain(ar);
}
} // namespace

BOOL CUserButton::EnsureGuid()
{
    return !m_aGuid.isEmpty() || CoCreateGuid(m_aGuid);
}

WORD CUserButton::ModifyFlags(WORD remove, WORD add)
{
    // Removal comes before adding, so a bit in both masks ends up set: flags 6, remove 3 and add 1
    // give 5.
    m_wFlags = WORD((m_wFlags & ~remove) | add);
    return m_wFlags;
}

int CUserButton::CreateButton(CObject* parentView, QString label, DWORD style, const RECT& rect, int icon, int textSize,
                              int iconSize)
{
    m_pParentView = parentView;
    m_dwStyle = style | WS_CLIPSIBLINGS;
    m_rcWindow = rect;
    // Only an all-zero layout rectangle is worked out from the pixel one; a loaded button already
    // has its panel units and keeps them.
    if (m_rcLayout == RECT{}) {
        m_rcLayout = rect;
        PixelsToPanelUnits(m_rcLayout);
    }
    EnsureGuid();
    TakeIcon(icon, iconSize);
    TakeLabel(label, textSize);
    return m_nIcon;
}

void CUserButton::SyncLayoutRect()
{
    SyncPanelRect(m_rcWindow, m_rcLayout, m_bForceLayoutSync);
}

void CUserButton::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SyncLayoutRect();
        StoreRows(ar);
        return;
    }
    const int version = g_nConfigVersion;
    LoadRows(ar, version);
    FinishLoad(version);
}

void CUserButton::StoreRows(CArchive& ar)
{
    // A template has the same rows but an empty GUID and a blank schedule, so LoadRows needs no
    // special case and a button loaded from it gets a GUID of its own in CreateButton.
    const bool bTemplate = ButtonHost().IsSavingTemplate();
    StoreSignal(ar, m_sigCommand, bTemplate);
    StoreSignal(ar, m_sigTrigger, bTemplate);
    ar << m_strLabel << m_dwStyle;
    ar << m_rcLayout.left << m_rcLayout.top << m_rcLayout.right << m_rcLayout.bottom;
    ar << LONG(m_nTextSize);
    ar.WriteObject(m_pParentView);
    ar << DWORD(m_bMenuLocked);
    ar.WriteObject(m_pDevice);
    ar << m_dwKeyTrigger << m_dwReserved;
    QByteArray guid = bTemplate ? QByteArray() : m_aGuid;
    ar.SerializeBytes(guid);
    ar << m_nAction;
    if (bTemplate)
        CTimeTrigger().Serialize(ar);
    else
        m_timeTrigger.Serialize(ar);
    ar << LONG(m_nIcon) << LONG(m_nIconSize) << LONG(m_nFunctionKey) << m_wFlags;
    m_colors.Serialize(ar);
    ar << m_keyAction.m_strProgram << m_keyAction.m_strArguments << m_keyAction.m_strDirectory
       << m_keyAction.m_strTitleBar;
    ar.SerializeDwords(m_keyAction.m_adwKeys);
    ar.SerializeDwords(m_keyAction.m_adwSpare);
}

void CUserButton::LoadRows(CArchive& ar, int version)
{
    m_sigCommand.Serialize(ar);
    // Older files hold only the trigger's timing here. For versions 101 to 316 its name follows
    // further down as a string of its own; up to 100 there is none, and a non-empty trigger gets a
    // standard name.
    if (version >= 317) {
        m_sigTrigger.Serialize(ar);
    } else {
        LoadTimingOnly(ar, m_sigTrigger);
    }
    DWORD menuLocked = 0;
    ar >> m_strLabel >> m_dwStyle;
    ar >> m_rcLayout.left >> m_rcLayout.top >> m_rcLayout.right >> m_rcLayout.bottom;
    ar >> m_nTextSize;
    m_pParentView = ar.ReadObject(nullptr);
    ar >> menuLocked;
    m_bMenuLocked = BOOL(menuLocked);
    m_pDevice = ar.ReadObjectOf<CIRDevice>();
    ar >> m_dwKeyTrigger;
    if (version > 100 && version < 317) {
        QString description;
        ar >> description;
        m_sigTrigger.SetName(description);
    }
    if (version <= 100)
        m_sigTrigger.SetName(m_sigTrigger.IsEmpty(0) ? QString() : LoadResString(IDS_IR_TRIGGER));
    if (version > 225) {
        // Versions 226 to 303 have two more values here, read only to bring the archive to the
        // next field.
        if (version < 304) {
            DWORD dropped[2];
            ar >> dropped[0] >> dropped[1];
        }
        ar >> m_dwReserved;
    }
    if (version > 299) {
        ar.SerializeBytes(m_aGuid);
        // A GUID of any other length cannot name the button; loading gives it a new one.
        if (m_aGuid.size() != kGuidSize)
            m_aGuid.clear();
    }
    if (version > 303)
        ar >> m_nAction;
    if (version > 318)
        m_timeTrigger.Serialize(ar);
    if (version >= 327)
        ar >> m_nIcon;
    // Before 328 the text size read above is discarded too, and both sizes become -1.
    if (version >= 328)
        ar >> m_nIconSize;
    else
        m_nIconSize = m_nTextSize = -1;
    // FinishLoad derives a key only where this is still negative, so a key read from a version 329
    // file survives and an older file gets one from its icon or label.
    m_nFunctionKey = -1;
    if (version >= 329)
        ar >> m_nFunctionKey;
    if (version >= 330)
        ar >> m_wFlags;
    if (version >= 331)
        m_colors.Serialize(ar);
    LoadKeyAction(ar, version);
}

void CUserButton::LoadKeyAction(CArchive& ar, int version)
{
    if (version >= 335)
        ar >> m_keyAction.m_strProgram >> m_keyAction.m_strArguments >> m_keyAction.m_strDirectory;
    if (version >= 336) {
        ar >> m_keyAction.m_strTitleBar;
        ar.SerializeDwords(m_keyAction.m_adwKeys);
        ar.SerializeDwords(m_keyAction.m_adwSpare);
    }
}

void CUserButton::FinishLoad(int version)
{
    if (version < 315)
        m_sigTrigger.ConvertOldTiming();
    // Files before 307 hold the rectangle in pixels, so it is converted before the panel limits
    // are applied.
    if (version < 307)
        PixelsToPanelUnits(m_rcLayout);
    LimitPanelRect(m_rcLayout);
    // The clock names are changed before DeriveIcon looks them up: IDI_SCLOCK becomes
    // IDI_CLOCK1_L, which is then searched as IDI_CLOCK1.
    if (version < 319 && (m_dwStyle & BS_ICON)) {
        if (m_strLabel == QLatin1String("IDI_SCLOCK"))
            m_strLabel = QStringLiteral("IDI_CLOCK1_L");
        else if (m_strLabel == QLatin1String("IDI_LCLOCK"))
            m_strLabel = QStringLiteral("IDI_CLOCK2_L");
    }
    if (version < 327)
        m_nIcon = DeriveIcon(m_strLabel, m_dwStyle);
    // The conversion to pixels works on a copy, so m_rcLayout stays in panel units.
    RECT window = m_rcLayout;
    PanelUnitsToPixels(window);
    CreateButton(m_pParentView, m_strLabel, m_dwStyle, window, m_nIcon, m_nTextSize, m_nIconSize);
    if (version < 330)
        DeriveFunctionKey();
}

// Looks an icon up by the label without its last two characters. A hit clears the label and
// returns the table index; a miss returns -1, keeps the label and takes BS_ICON off the style.
// Both changes land in the caller's variables.
int CUserButton::DeriveIcon(QString& label, DWORD& style)
{
    if (!(style & BS_ICON))
        return -1;
    const QString name = label.left(std::max(0, int(label.size()) - 2));
    const int count = std::min(g_nResIconCount, int(g_pResIconMap.size()));
    for (int i = 0; i < count; ++i) {
        if (g_pResIconMap[i].szName == name) {
            label.clear();
            return i;
        }
    }
    style &= ~BS_ICON;
    return -1;
}

int CUserButton::ResetFunctionKey()
{
    // DeriveFunctionKey only fills a negative key, so without this the old one would stay.
    m_nFunctionKey = -1;
    DeriveFunctionKey();
    return m_nFunctionKey;
}

void CUserButton::DeriveFunctionKey()
{
    if (m_nFunctionKey < 0)
        m_nFunctionKey = FindKeyFunction(m_nIcon >= 0 ? ButtonHost().GetIconName(m_nIcon) : m_strLabel);
}

void CUserButton::SerializeLinks(CArchive& ar)
{
    if (ar.IsStoring()) {
        m_macroSteps.Serialize(ar);
        m_activators.Serialize(ar);
        return;
    }
    const int version = g_nConfigVersion;
    if (version >= 331)
        m_macroSteps.Serialize(ar);
    else
        LoadPlainList(ar, m_macroSteps);
    // Files without a stored action: a macro when there are steps, a send when there is a signal.
    if (version < 304) {
        // Steps win over a signal, and with neither the action stays as it was.
        if (m_macroSteps.GetSize() > 0)
            m_nAction = ACTION_MACRO;
        else if (!m_sigCommand.IsEmpty(0))
            m_nAction = ACTION_SEND;
    }
    if (version >= 331)
        m_activators.Serialize(ar);
    else if (version >= 319)
        LoadPlainList(ar, m_activators);
}

void CUserButton::Export(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    SyncLayoutRect();
    ex.WriteObject(&m_sigCommand);
    ex.WriteObject(&m_sigTrigger);
    ex.WriteString(m_strLabel);
    ex.WriteDword(m_dwStyle);
    ex.WriteRect(m_rcLayout);
    // FontUsed() and, below, m_nIconSizeUsed go out in place of the m_nTextSize and m_nIconSize
    // that StoreRows writes.
    ex.WriteDword(DWORD(FontUsed()));
    ex.WriteObject(m_pParentView);
    ex.WriteDword(DWORD(m_bMenuLocked));
    ex.WriteObject(m_pDevice);
    ex.WriteDword(m_dwKeyTrigger);
    ex.WriteDword(m_dwReserved);
    ex.WriteByteArray(m_aGuid);
    ex.WriteDword(m_nAction);
    ex.WriteObject(&m_timeTrigger);
    ex.WriteDword(DWORD(m_nIcon));
    ex.WriteDword(DWORD(m_nIconSizeUsed));
    ex.WriteDword(DWORD(m_nFunctionKey));
    ex.WriteWord(m_wFlags);
    ex.WriteObject(&m_colors);
}

void CUserButton::ExportLinks(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    // Pruning works on the button's own list, not on a copy, so exporting can change the button.
    m_macroSteps.Prune(1);
    ex.WriteObject(&m_macroSteps);
    m_activators.Prune(1);
    ex.WriteObject(&m_activators);
}

void CUserButton::CollectExportImages(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    COLORREF text = 0;
    GetColor(CLRSEL_TEXT, &text);
    ex.AddImageCacheEntry(m_nIcon, m_nIconSizeUsed, text);
}

// The target keeps its own GUID, rectangles, parent, device and schedule. A null source or the
// button itself is ignored.
void CUserButton::CopyFrom(CUserButton* source, BOOL bCopyActivators, BOOL bNoAsk)
{
    if (!source || source == this)
        return;
    m_bMenuLocked = source->m_bMenuLocked;
    m_dwKeyTrigger = source->m_dwKeyTrigger;
    UpdateKeyTriggerRegistration();
    m_dwReserved = source->m_dwReserved;
    m_nAction = source->m_nAction;
    m_colors = source->m_colors;
    m_wFlags = source->m_wFlags;
    m_nFunctionKey = source->m_nFunctionKey;
    CopyActionData(*source);
    m_sigTrigger.CopyFrom(&source->m_sigTrigger, -1);
    ButtonHost().UpdateSignalTrigger(this);
    CopyReferences(source, bCopyActivators, bNoAsk);
    TakeIcon(source->m_nIcon, source->m_nIconSize);
    // Fitting an icon may set the hide-label flag; the source's flags win.
    m_wFlags = source->m_wFlags;
    TakeLabel(source->m_strLabel, source->m_nTextSize);
}

// What the copied action needs: a send its signal and the keys, a keyboard action its keys and the
// program, a run action the program, a macro its steps. The spare words are never copied.
void CUserButton::CopyActionData(const CUserButton& source)
{
    const KEY_ACTION& from = source.m_keyAction;
    // The choice is by this button's action, which CopyFrom has already taken from the source.
    // Data the action does not use is left alone: copying a macro leaves this button's earlier
    // command signal in place.
    switch (m_nAction) {
    case ACTION_SEND:
    case ACTION_SEND_HOLD:
        m_sigCommand.CopyFrom(&source.m_sigCommand, -1);
        [[fallthrough]];
    case ACTION_KEYBOARD:
        m_keyAction.m_adwKeys = from.m_adwKeys;
        [[fallthrough]];
    case ACTION_RUN:
        m_keyAction.m_strProgram = from.m_strProgram;
        m_keyAction.m_strArguments = from.m_strArguments;
        m_keyAction.m_strDirectory = from.m_strDirectory;
        m_keyAction.m_strExePath = from.m_strExePath;
        m_keyAction.m_strTitleBar = from.m_strTitleBar;
        break;
    case ACTION_MACRO:
        m_macroSteps.Copy(source.m_macroSteps);
        break;
    default:
        break;
    }
}

void CUserButton::CopyReferences(CUserButton* source, BOOL bCopyActivators, BOOL bNoAsk)
{
    CButtonHost& host = ButtonHost();
    bool move = false;
    // Replacing the source by itself leaves the references as they are and serves for its count,
    // which tells whether anything refers to the source.
    if (host.ReplaceButtonReferences(source, source) > 0) {
        const QString what = LoadResString(IDS_BUTTON);
        move = bNoAsk || host.AskYesNo(LoadResString(IDS_MOVE_REFERENCES).arg(source->GetName(1), what),
                                       LoadResString(IDS_COPY_BUTTON));
    }
    if (move)
        host.ReplaceButtonReferences(source, this);
    // Moved references bring the activators along even when bCopyActivators is 0. With no
    // references, or after a refusal, that flag alone decides.
    if (move || bCopyActivators)
        m_activators.Copy(source->m_activators);
}
