#pragma once
// Messages that name a clickable object (a click to run, a button to delete, an object to show in the
// property sheet) carry a handle rather than its address: the object may be deleted while the message waits
// in the queue, and a new object may take over its address by then. A handle is never given out twice, and
// the handle of a deleted object resolves to null. Safe on any thread; resolve and use the object on the
// thread that deletes such objects (the user-interface thread). Devices have handles of their own, for
// outside programs that keep naming a device between calls.
#include "platform/WinTypes.h"

#include <functional>

class CIRDevice;
class CQuilvaneButton;

// The object's handle for a message's parameter (the same one on every call while it lives); 0 for null.
LPARAM ClickableHandle(CQuilvaneButton* object);
// The object a handle names, or null when it has been deleted (or the handle is 0 or was never given).
CQuilvaneButton* ClickableFromHandle(LPARAM handle);
// Called when the object goes; its handle resolves to null from then on.
void ForgetClickableHandle(const CQuilvaneButton* object);
// Told the handle of each object that goes while it has one (on the deleting thread, after the handle resolves
// to null): the windows that show objects drop them. One listener per owner; null stops the owner's telling.
void SetClickableGoneListener(const void* owner, std::function<void(LPARAM handle)> listener);

// The same for devices.
LPARAM DeviceHandle(CIRDevice* device);
CIRDevice* DeviceFromHandle(LPARAM handle);
void ForgetDeviceHandle(const CIRDevice* device);
