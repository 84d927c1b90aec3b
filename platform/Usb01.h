#pragma once
// The structures and entry-point types of the libusb 0.1 API with the library's layout (it hands out its own
// bus and device lists), in a namespace of their own so that they never meet the library's header.
#include <cstdint>

namespace usb01
{
constexpr int kPathMax = 4096; // PATH_MAX of the platform the library was built for

struct usb_device_descriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass;
    uint8_t bDeviceSubClass;
    uint8_t bDeviceProtocol;
    uint8_t bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t iManufacturer;
    uint8_t iProduct;
    uint8_t iSerialNumber;
    uint8_t bNumConfigurations;
} __attribute__((packed));

struct usb_endpoint_descriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bEndpointAddress;
    uint8_t bmAttributes;
    uint16_t wMaxPacketSize;
    uint8_t bInterval;
    uint8_t bRefresh;
    uint8_t bSynchAddress;
    unsigned char* extra;
    int extralen;
};

struct usb_interface_descriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bInterfaceNumber;
    uint8_t bAlternateSetting;
    uint8_t bNumEndpoints;
    uint8_t bInterfaceClass;
    uint8_t bInterfaceSubClass;
    uint8_t bInterfaceProtocol;
    uint8_t iInterface;
    usb_endpoint_descriptor* endpoint;
    unsigned char* extra;
    int extralen;
};

struct usb_interface {
    usb_interface_descriptor* altsetting;
    int num_altsetting;
};

struct usb_config_descriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t wTotalLength;
    uint8_t bNumInterfaces;
    uint8_t bConfigurationValue;
    uint8_t iConfiguration;
    uint8_t bmAttributes;
    uint8_t MaxPower;
    usb_interface* interface;
    unsigned char* extra;
    int extralen;
};

struct usb_bus;

struct usb_device {
    usb_device* next;
    usb_device* prev;
    char filename[kPathMax + 1];
    usb_bus* bus;
    usb_device_descriptor descriptor;
    usb_config_descriptor* config;
    void* dev;
    uint8_t devnum;
    unsigned char num_children;
    usb_device** children;
};

struct usb_bus {
    usb_bus* next;
    usb_bus* prev;
    char dirname[kPathMax + 1];
    usb_device* devices;
    uint32_t location;
    usb_device* root_dev;
};

struct usb_dev_handle; // the library's own

using PFN_usb_init = void (*)();
using PFN_usb_find_busses = int (*)();
using PFN_usb_find_devices = int (*)();
using PFN_usb_get_busses = usb_bus* (*)();
using PFN_usb_open = usb_dev_handle* (*)(usb_device*);
using PFN_usb_close = int (*)(usb_dev_handle*);
using PFN_usb_set_configuration = int (*)(usb_dev_handle*, int);
using PFN_usb_claim_interface = int (*)(usb_dev_handle*, int);
using PFN_usb_release_interface = int (*)(usb_dev_handle*, int);
using PFN_usb_clear_halt = int (*)(usb_dev_handle*, unsigned int);
using PFN_usb_interrupt_write = int (*)(usb_dev_handle*, int, const char*, int, int);
using PFN_usb_interrupt_read = int (*)(usb_dev_handle*, int, char*, int, int);
using PFN_usb_detach_kernel_driver_np = int (*)(usb_dev_handle*, int);
} // namespace usb01
