#pragma once
// A device panel as a send queue sees it: a key for its ring of pending sends and the output zone it
// sends to. The device derives from this class.
class ISendDevice
{
public:
    // The device's output zone (emitter port) of the interface, 0 = every zone. Read by driver threads
    // without a lock of the device each time it is needed, so it must be safe to read from any thread.
    virtual int GetZone() const = 0;

protected:
    ~ISendDevice() = default;
};
