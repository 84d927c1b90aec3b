#pragma once
// Hand-built archive bytes of devices, groups and buttons as files of older versions lay them out, with
// the link blocks those versions write for them.
#include "ButtonFiles.h"

#include <functional>

// The device rows 1 to 17; a file of the version writes those it knew.
struct StoredDevice {
    QString name = QStringLiteral("TV");
    DWORD editLock = 0;
    BYTE delayFactor = 25;
    LONG band = 0;
    WORD flags = 0;
    LONG ueiType = -1;
    LONG ueiCode = -1;
    LONG repeat = 0;
    LONG zone = 0;
    qint64 powerOnWait = 0;
    LONG sendMethod = 0;
    LONG unitCode = 0;
    const char* dongles = "01000000";
    const char* guid = "00112233445566778899aabbccddeeff";
    DWORD reserved2 = 0;
    LONG deviceType = -1;
};

// The device's record up to its items; returns its index. The item count and the items follow.
inline int WriteDevice(ButtonFile& f, const StoredDevice& d)
{
    const int index = f.NewObject("CIRDevice");
    const int v = f.Version();
    f.Str(d.name).Dw(d.editLock).Byte(d.delayFactor);
    if (v >= 308)
        f.Dw(DWORD(d.band));
    if (v > 320)
        f.Word(d.flags);
    if (v > 323)
        f.Dw(DWORD(d.ueiType)).Dw(DWORD(d.ueiCode));
    if (v > 331)
        f.Dw(DWORD(d.repeat));
    if (v > 332)
        f.Dw(DWORD(d.zone));
    if (v > 324)
        f.Int64(d.powerOnWait);
    if (v > 325)
        f.Dw(DWORD(d.sendMethod));
    if (v > 335)
        f.Dw(DWORD(d.unitCode));
    if (v > 308)
        f.Bytes(d.dongles);
    if (v > 319)
        f.Bytes(d.guid);
    if (v >= 328)
        f.Dw(d.reserved2);
    if (v > 328)
        f.Dw(DWORD(d.deviceType));
    if (v > 330)
        f.Colors(0x0000FF, 0xFFFFFF).Colors(0x00FF00, 0).Colors(0xFF0000, 0);
    return index;
}

// A plain user button with parent and device references, in the style every loaded button gets; returns
// its index.
inline int WriteButton(ButtonFile& f, const QString& label, int parent, int device, DWORD keyTrigger = 0)
{
    const int index = f.NewObject("CUserButton");
    const int v = f.Version();
    f.Signal("");
    if (v >= 317)
        f.Signal("");
    else
        f.Bytes("");
    f.Str(label).Dw(0x04000000).Rect(30, 24, 60, 48).Dw(DWORD(-1)).Ref(parent).Dw(0).Ref(device).Dw(keyTrigger);
    if (v > 100 && v < 317)
        f.Str("");
    if (v > 225) {
        if (v < 304)
            f.Dw(0).Dw(0);
        f.Dw(0);
    }
    if (v > 299)
        f.Bytes("ffeeddccbbaa99887766554433221100");
    if (v > 303)
        f.Dw(0);
    if (v > 318)
        f.Int64(0).Dw(0);
    if (v >= 327)
        f.Dw(DWORD(-1));
    if (v >= 328)
        f.Dw(DWORD(-1));
    if (v >= 329)
        f.Dw(DWORD(-1));
    if (v >= 330)
        f.Word(0);
    if (v >= 331)
        f.Colors(0, 0);
    if (v >= 335)
        f.Str("").Str("").Str("");
    if (v >= 336)
        f.Str("").Dwords({}).Dwords({});
    return index;
}

// A group record in the style every loaded group gets, with its children, written by children (given the
// group's index) after their count.
inline int WriteGroup(ButtonFile& f, const QString& label, int parent, int device, quint32 childCount,
                      const std::function<void(int group)>& children, DWORD style = 0x04800000)
{
    const int index = f.NewObject("CButtonGroup");
    const int v = f.Version();
    f.Str(label).Dw(style).Rect(20, 20, 200, 120).Ref(parent);
    if (v > 227)
        f.Ref(device);
    if (v > 327)
        f.Dw(0).Dw(0);
    if (v > 330)
        f.Colors(0, 0).Colors(0, 0).Dw(23);
    f.Count(childCount);
    children(index);
    return index;
}

// An empty button list as the link pass of the version writes it.
inline void WriteEmptyList(ButtonFile& f)
{
    f.Count(0);
    if (f.Version() >= 331)
        f.Count(0);
}

// A button's link block without macro steps or activators.
inline void WriteButtonLinks(ButtonFile& f)
{
    WriteEmptyList(f);
    if (f.Version() >= 319)
        WriteEmptyList(f);
}

// A group's link block: its button children's, then its activators.
inline void WriteGroupLinks(ButtonFile& f, int buttons)
{
    if (f.Version() >= 210) {
        for (int i = 0; i < buttons; ++i)
            WriteButtonLinks(f);
    }
    if (f.Version() >= 336)
        WriteEmptyList(f);
}

// The end of a device's link block: no power-on button, no activators.
inline void WriteDeviceLinkTail(ButtonFile& f)
{
    if (f.Version() >= 325)
        f.Ref(0);
    if (f.Version() >= 334)
        WriteEmptyList(f);
}
