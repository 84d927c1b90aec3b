/*
 * Stores, loads and exports a state group's rows and cluster links, each after the button group's
 * own part. Loading must take the rows in the order in which they were stored, and
 * g_nConfigVersion decides which rows an older file has and which values are derived instead.
 * Links are handled apart from the rows, with their own version steps.
 */
#include "drivers/ExportWriter.h"
#include "panels/ButtonHost.h"
#include "panels/SignalRows.h"
#include "panels/StateGroup.h"

namespace
{
// Kit templates that files before 328 are taken to come from, by the group's shape.
constexpr int kTemplateStateRow = 1132;
constexpr int kTemplateStateColumn = 1131;
} // namespace

void CStateGroup::Serialize(CArchive& ar)
{
    CButtonGroup::Serialize(ar);
    if (ar.IsStoring()) {
        StoreRows(ar);
        return;
    }
    const int version = g_nConfigVersion;
    LoadRows(ar, version);
    if (version < 315) {
        m_sigTrackNext.ConvertOldTiming();
        m_sigTrackPrev.ConvertOldTiming();
    }
    if (version < 328) {
        m_bLabelShown = 1;
        // A window of 300 by 80 counts as a row; a square one counts as a column.
        const bool bWide = m_rcWindow.right - m_rcWindow.left > m_rcWindow.bottom - m_rcWindow.top;
        m_nTemplateId = bWide ? kTemplateStateRow : kTemplateStateColumn;
    }
    if (version < 332) {
        // Files of 330 and 331 do hold a key, but it is discarded here, since DeriveFunctionKey
        // acts only while none is set.
        m_nFunctionKey = -1;
        DeriveFunctionKey();
    }
}

void CStateGroup::StoreRows(CArchive& ar)
{
    const bool bTemplate = ButtonHost().IsSavingTemplate();
    // LoadRows reads the signals in this same order, so a change here needs a version step there.
    for (CIRSignal* signal : {&m_sigTrackNext, &m_sigTrackPrev, &m_sigShiftNext, &m_sigShiftPrev})
        StoreSignal(ar, *signal, bTemplate);
    ar << DWORD(m_bClusterPending) << LONG(m_nFunctionKey) << m_tsDeviceWait;
}

void CStateGroup::LoadRows(CArchive& ar, int version)
{
    if (version >= 317) {
        m_sigTrackNext.Serialize(ar);
        m_sigTrackPrev.Serialize(ar);
    } else {
        LoadTimingOnly(ar, m_sigTrackNext);
        LoadTimingOnly(ar, m_sigTrackPrev);
    }
    m_sigShiftNext.Serialize(ar);
    m_sigShiftPrev.Serialize(ar);
    // Before 317 the two tracker names follow the shift signals instead of standing with their
    // timing. They must be read at this point, or the pending flag would be taken from the wrong
    // place.
    if (version < 317) {
        QString next;
        QString prev;
        ar >> next >> prev;
        m_sigTrackNext.SetName(next);
        m_sigTrackPrev.SetName(prev);
    }
    DWORD pending = 0;
    ar >> pending;
    m_bClusterPending = BOOL(pending);
    // The defaults stay for files without these rows: a file of 335 has the function key but no
    // device wait.
    m_nFunctionKey = -1;
    if (version >= 330)
        ar >> m_nFunctionKey;
    m_tsDeviceWait = 0;
    if (version >= 339)
        ar >> m_tsDeviceWait;
}

void CStateGroup::SerializeLinks(CArchive& ar)
{
    CButtonGroup::SerializeLinks(ar);
    if (ar.IsStoring()) {
        m_aClusters.Serialize(ar);
        return;
    }
    const int version = g_nConfigVersion;
    if (version <= 215)
        return;
    // Files from 216 to 330 hold both lists in the plain form, and those from 331 to 335 hold both
    // in the serialized form. From 336 on only the clusters are read here, as a second activator
    // list would shift everything after it.
    if (version <= 330) {
        m_aActivators.AppendPlain(ar);
        m_aClusters.AppendPlain(ar);
        return;
    }
    if (version <= 335)
        m_aActivators.Serialize(ar);
    m_aClusters.Serialize(ar);
}

void CStateGroup::SerializeTemplateLinks(CArchive& ar)
{
    CButtonGroup::SerializeTemplateLinks(ar);
    // Here too an activator list stands before the clusters in files before 336 and has to be
    // consumed first.
    if (ar.IsLoading() && g_nConfigVersion < 336)
        m_aActivators.Serialize(ar);
    m_aClusters.SerializeDeviceEntries(ar, m_pDevice);
}

void CStateGroup::Export(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    CButtonGroup::Export(ex);
    for (const CIRSignal* signal : {&m_sigTrackNext, &m_sigTrackPrev, &m_sigShiftNext, &m_sigShiftPrev})
        ex.WriteObject(signal);
    ex.WriteDword(DWORD(m_bClusterPending));
    ex.WriteDword(DWORD(m_nFunctionKey));
    ex.WriteInt64(m_tsDeviceWait);
}

void CStateGroup::ExportLinks(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    CButtonGroup::ExportLinks(ex);
    m_aClusters.Prune(1);
    ex.WriteObject(&m_aClusters);
}
