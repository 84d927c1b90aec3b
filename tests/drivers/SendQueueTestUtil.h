#pragma once
// Devices and buttons as the send queue sees them, for the queue and driver tests.
#include "drivers/HoldOwner.h"
#include "drivers/SendDevice.h"

#include <atomic>

class FakeDevice : public ISendDevice
{
public:
    explicit FakeDevice(int nZone = 0) : zone(nZone) {}
    int GetZone() const override { return zone.load(); }
    std::atomic<int> zone;
};

class FakeButton : public CHoldOwner
{
};
