// Our declarations of the libusb 0.1 structures against the library's header, where it is installed: the
// binding walks lists the library lays out, so one shifted field reads garbage.
#include "platform/Usb01.h"

#include <cstddef>
#include <gtest/gtest.h>

#if __has_include(<usb.h>)
#include <usb.h>

// The assertion text joins both names, such as "usb_device.bus", so a failed build says which
// field has moved.
#define SAME_FIELD(type, field)                                                                                        \
    static_assert(offsetof(usb01::type, field) == offsetof(struct ::type, field), #type "." #field)
// Matching offsets do not prove a matching size: in an array of structures, a wrong size shifts
// each element after the first.
#define SAME_SIZE(type) static_assert(sizeof(usb01::type) == sizeof(struct ::type), #type)

SAME_SIZE(usb_device_descriptor);
SAME_FIELD(usb_device_descriptor, idVendor);
SAME_FIELD(usb_device_descriptor, idProduct);
SAME_FIELD(usb_device_descriptor, bNumConfigurations);
SAME_SIZE(usb_endpoint_descriptor);
SAME_FIELD(usb_endpoint_descriptor, extra);
SAME_SIZE(usb_interface_descriptor);
SAME_FIELD(usb_interface_descriptor, endpoint);
SAME_SIZE(usb_interface);
SAME_SIZE(usb_config_descriptor);
SAME_FIELD(usb_config_descriptor, interface);
SAME_SIZE(usb_device);
SAME_FIELD(usb_device, filename);
SAME_FIELD(usb_device, bus);
SAME_FIELD(usb_device, descriptor);
SAME_FIELD(usb_device, config);
SAME_FIELD(usb_device, devnum);
SAME_FIELD(usb_device, children);
SAME_SIZE(usb_bus);
SAME_FIELD(usb_bus, dirname);
SAME_FIELD(usb_bus, devices);
SAME_FIELD(usb_bus, location);
SAME_FIELD(usb_bus, root_dev);

TEST(Usb01Layout, MatchesTheLibraryHeader)
{
    // The assertions above have already stopped the build on a mismatch; this test only makes the
    // check visible in the results.
    SUCCEED() << "checked at compile time";
}
#else
TEST(Usb01Layout, MatchesTheLibraryHeader)
{
    // Nothing was compared in this build, so the result shows as skipped rather than passed.
    GTEST_SKIP() << "usb.h is not installed";
}
#endif
