#pragma once
// A list of clickable objects, each with the click code to click it with: macro steps, activators,
// clusters. It refers to its objects and owns none of them; before it is stored it drops the objects the
// configuration no longer holds.
#include "panels/QuilvaneButton.h"
#include "platform/Archive.h"

class CIRDevice;
class IExportWriter;

class CUserButtonArray : public CObject
{
    DECLARE_SERIAL(CUserButtonArray)
public:
    // Appends an entry and returns its index.
    int Add(CObject* object, WORD code);
    int GetSize() const { return int(m_aObjects.m_items.size()); }
    int GetUpperBound() const { return GetSize() - 1; }
    // An index outside 0..size-1 throws std::invalid_argument.
    CObject* GetAt(int i) const;
    WORD GetCodeAt(int i) const;
    void SetAt(int i, CObject* object, WORD code);
    void RemoveAt(int i);
    void RemoveAll();
    void Copy(const CUserButtonArray& other);
    // Drops every entry whose object the configuration does not hold (ButtonHost().IsButtonOwned);
    // returns the size left.
    int Prune(BOOL bDelaysCount);
    // Drops every entry that is neither a macro's delay step nor held by device (an item of it or inside
    // one of its groups), as a device saved on its own keeps only its own links; returns the size left.
    int KeepDeviceEntries(CIRDevice* device);
    // From the last entry to the first, every entry naming oldObject becomes newObject, or goes when
    // newObject is null; returns how many there were. A click code means something only to its kind of
    // object, so an entry keeps its code when newObject is of oldObject's class and gets 0 otherwise.
    int ReplaceObject(CObject* oldObject, CObject* newObject);
    // Reports referrer with kindStringId once for every entry naming target, from the last to the first;
    // returns how many there were.
    int ReportObject(CObject* target, CObject* referrer, UINT kindStringId, const ReferenceReporter& report) const;
    // Storing prunes first. Stored in the link pass, after every object named here, so each entry is a
    // reference to an object already in the archive. Loading drops entries that name no object.
    void Serialize(CArchive& ar) override;
    // Reads a plain object array, as older files kept these lists, and appends each entry with click code
    // 0. An entry that is not clickable raises the archive exception before anything is appended; one that
    // names no object is left out.
    void AppendPlain(CArchive& ar);
    // Prunes like storing, then writes the objects and their codes into the export stream.
    void Export(IExportWriter& ex);
    // The link pass of a device saved on its own: storing prunes the list and writes a copy of it with
    // KeepDeviceEntries (device) applied; loading reads the list as Serialize does.
    void SerializeDeviceEntries(CArchive& ar, CIRDevice* device);

private:
    static void CheckClickable(const CObArray& objects);
    static void DropEmptyEntries(CObArray& objects, QList<quint16>& codes);
    void CheckIndex(int i) const;
    // Removes every entry whose object keep refuses; returns the size left.
    int KeepOnly(const std::function<bool(CObject*)>& keep);

    CObArray m_aObjects;
    QList<quint16> m_aCodes; // click code of the entry with the same index
};
