#pragma once
// The libusb 0.1 API, bound at run time: the program runs without the library, and every entry point is
// optional.
#include "platform/DynamicLibrary.h"
#include "platform/Usb01.h"

#include <QString>
#include <mutex>

// Result of a call whose entry point the library lacks (-ENOSYS, as the library reports errors).
constexpr int USB_ENTRY_MISSING = -38;
// Result of an interrupt transfer that ran out of time (-ETIMEDOUT).
constexpr int USB_TIMED_OUT = -110;

// One loaded copy of the library. Calls go straight to the library, so they keep its threading rules: the
// device lists change under usb_find_busses and usb_find_devices, which FindAndOpen serialises.
class CLibUsb
{
public:
    // The file name the program loads, and the variable that names another file (tests point it at a fake).
    static constexpr const char* kLibraryName = "libusb-0.1.so.4";
    static constexpr const char* kPathVariable = "QVN4_LIBUSB";

    explicit CLibUsb(const QString& nameOrPath);
    CLibUsb(const CLibUsb&) = delete;
    CLibUsb& operator=(const CLibUsb&) = delete;

    // The library was loaded and has the entry points to find and open a device.
    bool IsAvailable() const;
    // Why it is not available, naming the file; empty when it is.
    QString ErrorString() const { return m_strError; }

    // The entry points; each null when the library lacks it.
    usb01::PFN_usb_init usb_init = nullptr;
    usb01::PFN_usb_find_busses usb_find_busses = nullptr;
    usb01::PFN_usb_find_devices usb_find_devices = nullptr;
    usb01::PFN_usb_get_busses usb_get_busses = nullptr;
    usb01::PFN_usb_open usb_open = nullptr;
    usb01::PFN_usb_close usb_close = nullptr;
    usb01::PFN_usb_set_configuration usb_set_configuration = nullptr;
    usb01::PFN_usb_claim_interface usb_claim_interface = nullptr;
    usb01::PFN_usb_release_interface usb_release_interface = nullptr;
    usb01::PFN_usb_clear_halt usb_clear_halt = nullptr;
    usb01::PFN_usb_interrupt_write usb_interrupt_write = nullptr;
    usb01::PFN_usb_interrupt_read usb_interrupt_read = nullptr;
    usb01::PFN_usb_detach_kernel_driver_np usb_detach_kernel_driver_np = nullptr;

    // Calls that answer USB_ENTRY_MISSING (or do nothing) when the entry point is missing, and refuse a null
    // handle with -EINVAL (-22). Time-outs are in milliseconds; a transfer answers its byte count or an error.
    int ReleaseInterface(usb01::usb_dev_handle* h, int nInterface);
    int Close(usb01::usb_dev_handle* h);
    int ClearHalt(usb01::usb_dev_handle* h, unsigned int nEndpoint);
    int InterruptWrite(usb01::usb_dev_handle* h, int nEndpoint, const void* pData, int nLen, int nTimeoutMs);
    int InterruptRead(usb01::usb_dev_handle* h, int nEndpoint, void* pData, int nLen, int nTimeoutMs);

    enum class OpenStatus {
        Opened,
        NotAvailable, // no library, or it lacks what finding and opening need
        BusError,     // usb_find_busses failed
        NotFound,     // no device of that vendor and product
        SetupFailed,  // found, but opening, setting the configuration or claiming the interface failed
    };
    struct OpenResult {
        OpenStatus status = OpenStatus::NotAvailable;
        usb01::usb_dev_handle* handle = nullptr;
        quint16 nProduct = 0;
    };
    // Initialises, rescans the busses and opens the first device of the vendor whose product id lies in
    // nProductFirst..nProductLast; sets the configuration and claims the interface (a failure closes it again).
    // With bDetachKernelDriver a kernel driver bound to the interface is detached first, which would otherwise
    // refuse both.
    OpenResult FindAndOpen(quint16 nVendor, quint16 nProductFirst, quint16 nProductLast, int nConfiguration = 1,
                           int nInterface = 0, bool bDetachKernelDriver = false);
    // Releases the interface and closes the device.
    void ReleaseAndClose(usb01::usb_dev_handle* h, int nInterface = 0);

private:
    CDynamicLibrary m_library;
    QString m_strError;
    std::mutex m_mxFind;
};

// The program's copy: loaded at first use from $QVN4_LIBUSB when set, else by the name kLibraryName.
CLibUsb& TheLibUsb();
