#include "app/ProgramEnd.h"

#include "app/ClickSink.h"
#include "panels/PanelHost.h"

#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDialog>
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
}

bool IsProgramEnding()
{
    return g_bEnding;
}

void ResetProgramEnd()
{
    g_bEnding = false;
}
