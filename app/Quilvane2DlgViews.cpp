// The View menu's viewers: run over the main window as the editors registered them; the open schedule views
// follow every change of the schedule.
#include "app/MainDialogWindow.h"
#include "app/Quilvane2Dlg.h"
#include "panels/MainWindowMessages.h"
#include "platform/MessageLayer.h"

#include <QList>
#include <QMap>
#include <QPointer>

namespace
{

QMap<UINT, std::function<void(QWidget*)>>& Viewers()
{
    static QMap<UINT, std::function<void(QWidget*)>> viewers;
    return viewers;
}

QList<QPointer<CMessageTarget>>& ScheduleViews()
{
    static QList<QPointer<CMessageTarget>> views;
    return views;
}

} // namespace

void RegisterViewerCommand(UINT id, std::function<void(QWidget* parent)> run)
{
    if (run)
        Viewers().insert(id, std::move(run));
    else
        Viewers().remove(id);
}

void AddScheduleView(CMessageTarget* view)
{
    if (!ScheduleViews().contains(view))
        ScheduleViews().append(view);
}

void RemoveScheduleView(CMessageTarget* view)
{
    ScheduleViews().removeAll(view);
}

void CQuilvane2Dlg::RunViewer(UINT id)
{
    if (const auto run = Viewers().value(id))
        run(m_pWnd.get());
}

void CQuilvane2Dlg::RefreshScheduleView()
{
    // Posted: the scheduler calls this under its lock, and a view refills under the same lock.
    for (const QPointer<CMessageTarget>& view : ScheduleViews()) {
        if (view)
            PostMessage(view, UM_REFRESH_SCHEDULE);
    }
}
