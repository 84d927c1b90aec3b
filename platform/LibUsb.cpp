/*
 * Resolves the libusb 0.1 functions from a library loaded at run time and opens one matching USB
 * device through them. The constructor fills the function pointers once, and the wrappers test
 * their pointer before each call, so a partly equipped library still works as far as it goes.
 * FindAndOpen scans, picks, opens, configures and claims under one mutex and hands the caller a
 * handle. That handle then goes through the transfer wrappers and ends in ReleaseAndClose.
 */
#include "platform/LibUsb.h"

#include <QtGlobal>

using namespace usb01;

namespace
{
constexpr int kInvalidArgument = -22;
} // namespace

CLibUsb::CLibUsb(const QString& nameOrPath)
{
    // On a failed load the pointers keep their null initial values, so IsAvailable answers false.
    if (!m_library.Load(nameOrPath)) {
        m_strError = QStringLiteral("libusb 0.1 is not available: %1").arg(m_library.ErrorString());
        return;
    }
    usb_init = m_library.Entry<PFN_usb_init>("usb_init");
    usb_find_busses = m_library.Entry<PFN_usb_find_busses>("usb_find_busses");
    usb_find_devices = m_library.Entry<PFN_usb_find_devices>("usb_find_devices");
    usb_get_busses = m_library.Entry<PFN_usb_get_busses>("usb_get_busses");
    usb_open = m_library.Entry<PFN_usb_open>("usb_open");
    usb_close = m_library.Entry<PFN_usb_close>("usb_close");
    usb_set_configuration = m_library.Entry<PFN_usb_set_configuration>("usb_set_configuration");
    usb_claim_interface = m_library.Entry<PFN_usb_claim_interface>("usb_claim_interface");
    usb_release_interface = m_library.Entry<PFN_usb_release_interface>("usb_release_interface");
    usb_clear_halt = m_library.Entry<PFN_usb_clear_halt>("usb_clear_halt");
    usb_interrupt_write = m_library.Entry<PFN_usb_interrupt_write>("usb_interrupt_write");
    usb_interrupt_read = m_library.Entry<PFN_usb_interrupt_read>("usb_interrupt_read");
    usb_detach_kernel_driver_np = m_library.Entry<PFN_usb_detach_kernel_driver_np>("usb_detach_kernel_driver_np");
    // Only the two functions that FindAndOpen cannot do without are demanded; the lack of another
    // one shows later, at its call.
    if (!IsAvailable())
        m_strError = QStringLiteral("libusb 0.1 is not available: %1 lacks usb_get_busses or usb_open").arg(nameOrPath);
}

bool CLibUsb::IsAvailable() const
{
    return m_library.IsLoaded() && usb_get_busses && usb_open;
}

int CLibUsb::ReleaseInterface(usb_dev_handle* h, int nInterface)
{
    // The handle is checked before the entry point, so a null handle gives -22 even when the
    // function is missing too.
    if (!h)
        return kInvalidArgument;
    return usb_release_interface ? usb_release_interface(h, nInterface) : USB_ENTRY_MISSING;
}

int CLibUsb::Close(usb_dev_handle* h)
{
    if (!h)
        return kInvalidArgument;
    return usb_close ? usb_close(h) : USB_ENTRY_MISSING;
}

int CLibUsb::ClearHalt(usb_dev_handle* h, unsigned int nEndpoint)
{
    if (!h)
        return kInvalidArgument;
    return usb_clear_halt ? usb_clear_halt(h, nEndpoint) : USB_ENTRY_MISSING;
}

int CLibUsb::InterruptWrite(usb_dev_handle* h, int nEndpoint, const void* pData, int nLen, int nTimeoutMs)
{
    // A null buffer is accepted only with length 0, which allows an empty transfer; a negative
    // length is refused before it reaches the library.
    if (!h || nLen < 0 || (nLen > 0 && !pData))
        return kInvalidArgument;
    return usb_interrupt_write ? usb_interrupt_write(h, nEndpoint, static_cast<const char*>(pData), nLen, nTimeoutMs)
                               : USB_ENTRY_MISSING;
}

int CLibUsb::InterruptRead(usb_dev_handle* h, int nEndpoint, void* pData, int nLen, int nTimeoutMs)
{
    if (!h || nLen < 0 || (nLen > 0 && !pData))
        return kInvalidArgument;
    return usb_interrupt_read ? usb_interrupt_read(h, nEndpoint, static_cast<char*>(pData), nLen, nTimeoutMs)
                              : USB_ENTRY_MISSING;
}

// The scan frees and rebuilds the library's device lists, so two threads must not walk and scan at once.
CLibUsb::OpenResult CLibUsb::FindAndOpen(quint16 nVendor, quint16 nProductFirst, quint16 nProductLast,
                                         int nConfiguration, int nInterface, bool bDetachKernelDriver)
{
    OpenResult result;
    if (!IsAvailable())
        return result;
    // Held until return, because found points into the library's device lists, which another
    // thread's scan could free before usb_open has used it.
    std::lock_guard lock(m_mxFind);
    if (usb_init)
        usb_init();
    // Only a negative answer is a failure; zero or a positive count goes on to the device scan.
    if (usb_find_busses && usb_find_busses() < 0) {
        result.status = OpenStatus::BusError;
        return result;
    }
    if (usb_find_devices)
        usb_find_devices();
    usb_device* found = nullptr;
    for (usb_bus* bus = usb_get_busses(); bus && !found; bus = bus->next) {
        for (usb_device* dev = bus->devices; dev; dev = dev->next) {
            const usb_device_descriptor& d = dev->descriptor;
            // Both ends of the product range count: with 0x10 to 0x12, the ids 0x10, 0x11 and 0x12
            // match. The first match ends both loops.
            if (d.idVendor == nVendor && d.idProduct >= nProductFirst && d.idProduct <= nProductLast) {
                found = dev;
                break;
            }
        }
    }
    if (!found) {
        result.status = OpenStatus::NotFound;
        return result;
    }
    // Product and status are set before opening, so the early returns below report SetupFailed
    // together with the product that was found.
    result.nProduct = found->descriptor.idProduct;
    result.status = OpenStatus::SetupFailed;
    usb_dev_handle* h = usb_open(found);
    if (!h)
        return result;
    // Answers an error when no driver is bound, which changes nothing.
    if (bDetachKernelDriver && usb_detach_kernel_driver_np)
        usb_detach_kernel_driver_np(h, nInterface);
    // A missing configuration or claim function counts as success. The configuration comes first,
    // since the system refuses to change it while an interface is claimed.
    const bool configured = !usb_set_configuration || usb_set_configuration(h, nConfiguration) >= 0;
    if (!configured || (usb_claim_interface && usb_claim_interface(h, nInterface) < 0)) {
        // The handle is closed here and result.handle stays null, so the caller has nothing to
        // release after a failure.
        Close(h);
        return result;
    }
    result.status = OpenStatus::Opened;
    result.handle = h;
    return result;
}

void CLibUsb::ReleaseAndClose(usb_dev_handle* h, int nInterface)
{
    if (!h)
        return;
    // The release must come first, as the handle is no longer valid after Close. Both results are
    // dropped.
    ReleaseInterface(h, nInterface);
    Close(h);
}

CLibUsb& TheLibUsb()
{
    // Built once, at the first call, even when threads race for it; a later change of the variable
    // has no effect.
    static CLibUsb library(qEnvironmentVariableIsSet(CLibUsb::kPathVariable)
                               ? qEnvironmentVariable(CLibUsb::kPathVariable)
                               : QString::fromLatin1(CLibUsb::kLibraryName));
    return library;
}
