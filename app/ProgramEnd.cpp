#include "app/ProgramEnd.h"

#include "app/ClickSink.h"
#include "app/Quilvane2Dlg.h"
#include "panels/ButtonKit.h"
#include "panels/PanelHost.h"

#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <atomic>

namespace
{

std::atomic<bool> g_bEnding = false;

// Far more than ever nest; a window that will not close must not hold the loop.
constexpr int kMostNestedWindows = 64;

} // namespace

void BeginProgramEnd()
{
    g_bEnding = true;
    CloseProgramWindows();
}

void CloseProgramWindows()
{
    for (int i = 0; i < kMostNestedWindows; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(IDCANCEL); // its exec returns as after Cancel
        else
            modal->hide();
    }
    // A pick for the automation interface and the button property sheet wait in loops of their own without
    // being modal.
    CancelMainClickSink();
    PanelHost().ClosePropSheet();
    // The tabbed sheets hold the main window back without being modal, and the viewers stand beside it.
    const QWidget* mainWindow = g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr;
    const QWidget* kit = g_pMainDlg ? g_pMainDlg->GetButtonKit() : nullptr;
    QList<QPointer<QDialog>> beside; // a dialog that closes may take others with it
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog != mainWindow && dialog != kit)
            beside.append(dialog);
    }
    for (const QPointer<QDialog>& dialog : std::as_const(beside)) {
        if (dialog)
            dialog->done(IDCANCEL);
    }
}

bool IsProgramEnding()
{
    return g_bEnding;
}

void ResetProgramEnd()
{
    g_bEnding = false;
}
