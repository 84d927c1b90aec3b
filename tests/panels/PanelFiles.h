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

// A button's style, its rectangle (pixels before version 307, panel units after) and its icon (from 327 on).
struct StoredLook {
    DWORD style = 0x04000000;
    RECT rect{30, 24, 60, 48};
    LONG icon = -1;
};

// A plain user button with parent and device references, in the style every loaded button gets unless look
// says otherwise; returns its index.
inline int WriteButton(ButtonFile& f, const QString& label, int parent, int device, DWORD keyTrigger = 0,
                       const QByteArray& className = "CUserButton", const StoredLook& look = {})
{
    const int index = f.NewObject(className);
    const int v = f.Version();
    f.Signal("");
    if (v >= 317)
        f.Signal("");
    else
        f.Bytes("");
    const RECT& r = look.rect;
    f.Str(label).Dw(look.style).Rect(r.left, r.top, r.right, r.bottom).Dw(DWORD(-1)).Ref(parent).Dw(0).Ref(device);
    f.Dw(keyTrigger);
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
        f.Dw(DWORD(look.icon));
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
                      const std::function<void(int group)>& children, DWORD style = 0x04800000,
                      const QByteArray& className = "CButtonGroup", const RECT& rect = {20, 20, 200, 120})
{
    const int index = f.NewObject(className);
    const int v = f.Version();
    f.Str(label).Dw(style).Rect(rect.left, rect.top, rect.right, rect.bottom).Ref(parent);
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

// A state button: the user button's rows, the current flag and the tracker as the version keeps it.
inline int WriteStateButton(ButtonFile& f, const QString& label, int parent, int device, bool current,
                            const char* trackerHex = "", const QString& trackerName = {})
{
    const int index = WriteButton(f, label, parent, device, 0, "CStateButton");
    f.Dw(current ? 1 : 0);
    if (f.Version() >= 317)
        f.Signal(trackerHex, trackerName);
    else if (f.Version() > 228)
        f.Str(trackerName).Bytes(trackerHex);
    return index;
}

// The rows a state group adds after its children.
struct StoredStateGroup {
    const char* trackNext = "";
    const char* trackPrev = "";
    const char* shiftNext = "";
    const char* shiftPrev = "";
    QString trackNextName;
    QString trackPrevName;
    DWORD clusterPending = 0;
    LONG functionKey = -1;
    qint64 deviceWait = 0;
};

// A state group of state buttons "1", "2" ..., the first current; returns its index and the buttons'.
inline QList<int> WriteStateGroup(ButtonFile& f, const QString& label, int parent, int device, int states,
                                  const StoredStateGroup& g = {})
{
    QList<int> indexes;
    const int group = WriteGroup(
        f, label, parent, device, quint32(states),
        [&](int self) {
            for (int i = 0; i < states; ++i)
                indexes.append(WriteStateButton(f, QString::number(i + 1), self, device, i == 0));
        },
        0x04800000, "CStateGroup");
    const int v = f.Version();
    if (v >= 317)
        f.Signal(g.trackNext, g.trackNextName).Signal(g.trackPrev, g.trackPrevName);
    else
        f.Bytes(g.trackNext).Bytes(g.trackPrev);
    f.Signal(g.shiftNext).Signal(g.shiftPrev);
    if (v < 317)
        f.Str(g.trackNextName).Str(g.trackPrevName);
    f.Dw(g.clusterPending);
    if (v >= 330)
        f.Dw(DWORD(g.functionKey));
    if (v >= 339)
        f.Int64(g.deviceWait);
    indexes.prepend(group);
    return indexes;
}
