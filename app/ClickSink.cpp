/*
 * Guards the single waiting dialog in g_pClickSink, switching the button kit and status line as it
 * changes.
 */
#include "app/ClickSink.h"

#include "app/AppGlobals.h"
#include "app/QuilvaneSETDialog.h"

BOOL CClickSink::SetClickSink(CQuilvaneSETDialog* sink)
{
    // A null sink passes even while a dialog waits; that frees the place.
    if (g_pClickSink && sink) {
        m_host.Beep();
        return 0;
    }
    g_pClickSink = sink;
    m_host.EnableButtonKit(sink == nullptr);
    m_host.RefreshStatusSoon();
    return 1;
}

void CClickSink::NotifyClickSink(CQuilvaneButton* object, WORD code)
{
    if (g_pClickSink)
        g_pClickSink->OfferButton(object, code, 0);
}

BOOL CClickSink::CancelClickSink()
{
    if (!g_pClickSink)
        return 0;
    CQuilvaneSETDialog* sink = g_pClickSink;
    // Cleared first, so FinishSet already finds nobody waiting.
    g_pClickSink = nullptr;
    sink->FinishSet();
    return 1;
}
