/*
 * Moves a group to and from the configuration archive and out to the export stream. Its own rows
 * and its children go through Serialize, while activators travel in the separate link methods,
 * which also pass the call on to the children. Rows carry no names, so StoreRows and the loading
 * side must keep the same order, and Export writes its fields in that order too. Loading goes by
 * g_nConfigVersion: a row that older files lack may be read only behind a version test, or
 * everything after it is misread.
 */
#include "drivers/ExportWriter.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"

namespace
{
// Files may hold this text where a group has no label.
const QString kMeasuringLabel = QStringLiteral("ButtonGroup Label Max Space Allocation");

// Files before 328 did not store the kit template; the number of children tells it.
int TemplateIdOfChildCount(int count)
{
    // Ten children mean the old number pad, which FixNumberPad can extend to twelve; a count not
    // listed here is a free layout.
    switch (count) {
    case 2:
        return kTemplateTwoButtons;
    case 5:
        return kTemplateFiveButtonRow;
    case 10:
        return kTemplateNumberPad;
    default:
        return 0;
    }
}
} // namespace

void CButtonGroup::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SyncLayoutRect();
        StoreRows(ar);
        return;
    }
    const int version = g_nConfigVersion;
    LoadRows(ar, version);
    // Has to come before m_bLabelShown is derived, or the placeholder text would count as a label.
    if (m_strLabel == kMeasuringLabel)
        m_strLabel.clear();
    // Files before 307 hold the rectangle in pixels, so it is brought to panel units before the
    // limit and the conversion below, which expect units.
    if (version < 307)
        PixelsToPanelUnits(m_rcLayout);
    LimitPanelRect(m_rcLayout);
    m_rcWindow = m_rcLayout;
    PanelUnitsToPixels(m_rcWindow);
    // The flag is not stored but follows from the label. It is set directly because SetLabelShown
    // would also change the loaded rectangle.
    m_bLabelShown = !m_strLabel.isEmpty();
    m_dwStyle |= WS_CLIPSIBLINGS | WS_BORDER;
    m_pChildren.Serialize(ar, this);
    // Possible only now, since the count needs the children to have been read.
    if (version < 328)
        m_nTemplateId = TemplateIdOfChildCount(m_pChildren.GetCount());
    // SetupWindow derives the stored rectangle from pixels only while it is all zero, so the
    // loaded units stay as they are.
    SetupWindow(m_pParentView, m_strLabel, m_dwStyle, m_rcWindow, m_nTemplateId, m_nTemplateSize);
    // Panel units of another dialog font place a kit group's children off its template; a free group keeps
    // what the user made.
    if (g_bPanelScaleChanged)
        SetTemplateSize(m_nTemplateSize);
}

void CButtonGroup::StoreRows(CArchive& ar)
{
    ar << m_strLabel << m_dwStyle;
    ar << m_rcLayout.left << m_rcLayout.top << m_rcLayout.right << m_rcLayout.bottom;
    ar.WriteObject(m_pParentView);
    ar.WriteObject(m_pDevice);
    ar << LONG(m_nTemplateSize) << LONG(m_nTemplateId);
    m_cdGroup.Serialize(ar);
    m_cdButtonDefault.Serialize(ar);
    ar << LONG(m_nTextSizeLimit);
    // The children come last; on loading, Serialize reads them itself after LoadRows, once the
    // group's rectangles are ready.
    m_pChildren.Serialize(ar, this);
}

void CButtonGroup::LoadRows(CArchive& ar, int version)
{
    ar >> m_strLabel >> m_dwStyle;
    ar >> m_rcLayout.left >> m_rcLayout.top >> m_rcLayout.right >> m_rcLayout.bottom;
    // Read without a class check, as the holder may be a device or another group.
    m_pParentView = ar.ReadObject(nullptr);
    m_pDevice = version > 227 ? ar.ReadObjectOf<CIRDevice>() : nullptr;
    if (version > 327)
        ar >> m_nTemplateSize >> m_nTemplateId;
    // Older files leave the colours and the text size limit as the new object has them; the limit
    // then is 23, no limit.
    if (version > 330) {
        m_cdGroup.Serialize(ar);
        m_cdButtonDefault.Serialize(ar);
        ar >> m_nTextSizeLimit;
    }
}

void CButtonGroup::SerializeLinks(CArchive& ar)
{
    if (ar.IsStoring() || g_nConfigVersion >= 210)
        m_pChildren.ForEach([&](CQuilvaneButton& child) { child.SerializeLinks(ar); });
    // A file of version 210 to 335 thus has links for the children but none for the group itself.
    // Storing writes both.
    if (ar.IsStoring() || g_nConfigVersion >= 336)
        m_aActivators.Serialize(ar);
}

void CButtonGroup::SerializeTemplateLinks(CArchive& ar)
{
    m_pChildren.ForEach([&](CQuilvaneButton& child) { child.SerializeTemplateLinks(ar); });
    if (ar.IsStoring() || g_nConfigVersion >= 336)
        m_aActivators.SerializeDeviceEntries(ar, m_pDevice);
}

void CButtonGroup::Export(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    SyncLayoutRect();
    ex.WriteString(m_strLabel);
    ex.WriteDword(m_dwStyle);
    ex.WriteRect(m_rcLayout);
    ex.WriteObject(m_pParentView);
    ex.WriteObject(m_pDevice);
    ex.WriteDword(DWORD(m_nTemplateSize));
    ex.WriteDword(DWORD(m_nTemplateId));
    ex.WriteObject(&m_cdGroup);
    ex.WriteObject(&m_cdButtonDefault);
    ex.WriteDword(DWORD(m_nTextSizeLimit));
    ex.WriteObArray(m_pChildren.Objects());
}

void CButtonGroup::ExportLinks(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    m_pChildren.ForEach([&](CQuilvaneButton& child) { child.ExportLinks(ex); });
    m_aActivators.Prune(1);
    ex.WriteObject(&m_aActivators);
}
