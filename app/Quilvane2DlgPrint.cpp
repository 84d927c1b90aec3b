// "Print": the reference card and the time trigger report, a block per device in tab order.
#include "app/HotkeyText.h"
#include "app/MainDialogWindow.h"
#include "app/PrintTriggers.h"
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "app/TabCtrlDyn.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "panels/WaitCursor.h"
#include "platform/ResString.h"

namespace
{

// PrintTriggers drives the job: it walks the tabs, has CollectTriggerButtons gather each device's
// matching buttons through nested groups, in the order InsertButtonSorted keeps, and hands them to
// CPrintTriggers one card at a time. Mode 0 selects buttons with a received-signal or key trigger,
// other modes those with a defined time trigger. One success flag runs through the block, card and
// end calls, so the first failure stops further output.
constexpr UINT IDS_PRINTING = 2161;
constexpr UINT IDS_PRINTING_FAILED = 2162;
constexpr UINT IDS_PRINT_REF_CARD = 2163;
constexpr UINT IDS_REF_CARD = 2233;
constexpr UINT IDS_TIME_TRIGGERS = 2234;
constexpr UINT IDS_DEFINED = 2235;
constexpr int kPrintingStatusMs = 10000;
constexpr int kDoneStatusMs = 100;

bool IsImageButton(CUserButton* button)
{
    return (button->GetButtonStyle() & (BS_ICON | BS_BITMAP)) != 0;
}

void ReportPrintFailure()
{
    Prompts().MessageBox(LoadResString(IDS_PRINTING_FAILED), LoadResString(IDS_PRINT_REF_CARD), MB_OK | MB_ICONSTOP);
}

// Mode 0: the received-signal trigger's description ("<Defined>" when it has none); mode 1: the schedule.
QString TriggerText(int nMode, CUserButton* button)
{
    QString text;
    if (nMode == 1) {
        button->m_timeTrigger.FormatSummary(text);
        return text;
    }
    // The placeholder needs both a true result and an empty text; after a false result the text is
    // returned as it stands.
    if (button->GetIrTriggerDescription(text) && text.isEmpty())
        text = LoadResString(IDS_DEFINED);
    return text;
}

} // namespace

// Expects a list already in this order: text buttons first, then image buttons, each kind by name.
// Equal names keep their order of arrival, because only a greater name stops the search. With
// Play, Stop and an icon listed, text button Rec stops at Stop and goes in at 1, while Up passes
// both names and stops at the icon, at 2.
void CQuilvane2Dlg::InsertButtonSorted(QList<CUserButton*>& list, CUserButton* button)
{
    const bool bImage = IsImageButton(button);
    const QString name = button->GetName(-1);
    qsizetype at = 0;
    while (at < list.size()) {
        CUserButton* entry = list.at(at);
        const bool bEntryImage = IsImageButton(entry);
        if (bEntryImage == bImage ? entry->GetName(-1) > name : bEntryImage)
            break;
        ++at;
    }
    list.insert(at, button);
}

// Returns how many buttons this call added, summed over nested groups; an object that is neither
// button nor group, or is null, adds 0.
int CQuilvane2Dlg::CollectTriggerButtons(int nMode, QList<CUserButton*>& list, CObject* object)
{
    if (auto* button = dynamic_cast<CUserButton*>(object)) {
        const bool bListed =
            nMode == 0 ? (button->HasIrTrigger() || button->m_dwKeyTrigger != 0) : button->m_timeTrigger.IsDefined();
        if (!bListed)
            return 0;
        InsertButtonSorted(list, button);
        return 1;
    }
    int count = 0;
    if (auto* group = dynamic_cast<CButtonGroup*>(object)) {
        for (int i = 0; i < group->GetButtonCount(); ++i)
            count += CollectTriggerButtons(nMode, list, group->GetItemAt(i));
    }
    return count;
}

void CQuilvane2Dlg::PrintTriggers(int nMode)
{
    if (!m_pWnd)
        return;
    const QString title = LoadResString(nMode == 0 ? IDS_REF_CARD : IDS_TIME_TRIGGERS);
    CPrintTriggers print(m_pWnd.get());
    // A start that fails without an error ends the command silently.
    if (!print.StartPrint(nMode)) {
        if (print.HasError())
            ReportPrintFailure();
        return;
    }
    ShowStatusMessage(LoadResString(IDS_PRINTING) + title + QStringLiteral("..."), kPrintingStatusMs, false);
    bool bPrinted = true;
    {
        CWaitCursor wait;
        const CTabCtrlDyn* tabs = m_pWnd->Tabs();
        for (int t = 0; t < tabs->count() && bPrinted; ++t) {
            CIRDevice* device = tabs->GetTabDevice(t);
            if (!device)
                continue;
            QList<CUserButton*> buttons;
            int count = 0;
            // The whole device is collected first because BeginBlock takes the count before the
            // first card; a device with no matches still gets a block, with count 0.
            for (int i = 0; i < device->GetItemCount(); ++i)
                count += CollectTriggerButtons(nMode, buttons, device->GetItemAt(i));
            bPrinted = print.BeginBlock(device->GetName(), count);
            for (CUserButton* button : buttons) {
                if (!bPrinted)
                    break;
                const QString keyText =
                    nMode == 0 && button->m_dwKeyTrigger != 0 ? FormatHotkeyText(button->m_dwKeyTrigger) : QString();
                bPrinted = print.PrintCard(button, keyText, TriggerText(nMode, button));
            }
        }
        // EndPrint stands first so that it runs even after a failed card; the other way round, &&
        // would skip it.
        bPrinted = print.EndPrint() && bPrinted;
    }
    ShowStatusMessage(QStringLiteral("..."), kDoneStatusMs, false);
    // The document was started but could not be finished: the printer did not take it all.
    if (!bPrinted)
        ReportPrintFailure();
}
