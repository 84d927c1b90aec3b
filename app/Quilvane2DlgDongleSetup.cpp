// "Dongle Setup...": the setup runs over the main window; after a change the devices let go of the slots that
// no longer hold an interface. "Set Device Code...": the quick UEI setup of the current device.
#include "app/Guidance.h"
#include "app/MainDialogWindow.h"
#include "app/MainDlgIds.h"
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

std::function<void(QWidget*, CIRDevice*)>& QuickDeviceCode()
{
    static std::function<void(QWidget*, CIRDevice*)> run;
    return run;
}

} // namespace

void RegisterQuickDeviceCodeDialog(std::function<void(QWidget* parent, CIRDevice* device)> run)
{
    QuickDeviceCode() = std::move(run);
}

void CQuilvane2Dlg::RunQuickDeviceCode()
{
    CIRDevice* device = GetCurrentDevice();
    if (QuickDeviceCode() && IsCommandEnabled(ID_SET_DEVICE_CODE))
        QuickDeviceCode()(m_pWnd.get(), device);
}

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
