// "Dongle Setup...": the setup runs over the main window; after a change the devices let go of the slots that
// no longer hold an interface.
#include "app/Guidance.h"
#include "app/MainDialogWindow.h"
#include "app/Quilvane2Dlg.h"
#include "panels/IRDevice.h"

#include <QApplication>

namespace
{

std::function<BOOL(QWidget*)>& DongleSetup()
{
    static std::function<BOOL(QWidget*)> run;
    return run;
}

} // namespace

void RegisterDongleSetupDialog(std::function<BOOL(QWidget* parent)> run)
{
    DongleSetup() = std::move(run);
}

void CQuilvane2Dlg::RunDongleSetup()
{
    const auto& run = DongleSetup();
    if (!run)
        return;
    OnGuidanceEvent(GUIDE_DONGLE_SETUP, 1);
    if (run(m_pWnd.get()) && Devices()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (CIRDevice* device : *Devices())
            device->DropMissingDongles();
        QApplication::restoreOverrideCursor();
    }
    UpdateMenuState();
    OnGuidanceEvent(GUIDE_DONGLE_SETUP, 0);
}
