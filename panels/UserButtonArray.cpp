/*
 * Holds two parallel lists, objects and click codes, in which equal indexes belong together;
 * adding, removing, replacing and filtering change both in step. Indexed access goes through one
 * range check, and both filters go through KeepOnly. Storing and exporting prune the live list
 * before they write, so an index remembered from before a save may name another entry after it.
 * Loading works on local lists and assigns the members only once the data has passed its checks.
 */
#include "panels/UserButtonArray.h"

#include "drivers/ExportWriter.h"
#include "panels/ButtonHost.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"

#include <stdexcept>

IMPLEMENT_SERIAL(CUserButtonArray, CObject, kCurrentSchema)

int CUserButtonArray::Add(CObject* object, WORD code)
{
    // The size is taken from the object list alone, so the code must be appended along with the
    // object for the returned index to fit both lists.
    m_aCodes.append(code);
    m_aObjects.m_items.append(object);
    return GetUpperBound();
}

void CUserButtonArray::CheckIndex(int i) const
{
    // Counts objects only; the equal length of both lists makes the same check cover m_aCodes.
    if (i < 0 || i >= GetSize())
        throw std::invalid_argument("button list index out of range");
}

CObject* CUserButtonArray::GetAt(int i) const
{
    CheckIndex(i);
    return m_aObjects.m_items[i];
}

WORD CUserButtonArray::GetCodeAt(int i) const
{
    CheckIndex(i);
    return m_aCodes[i];
}

void CUserButtonArray::SetAt(int i, CObject* object, WORD code)
{
    CheckIndex(i);
    m_aObjects.m_items[i] = object;
    m_aCodes[i] = code;
}

void CUserButtonArray::RemoveAt(int i)
{
    CheckIndex(i);
    m_aObjects.m_items.removeAt(i);
    m_aCodes.removeAt(i);
}

void CUserButtonArray::RemoveAll()
{
    m_aObjects.m_items.clear();
    m_aCodes.clear();
}

void CUserButtonArray::Copy(const CUserButtonArray& other)
{
    // Copies pointers, not objects: both lists then refer to the same buttons.
    m_aObjects.m_items = other.m_aObjects.m_items;
    m_aCodes = other.m_aCodes;
}

int CUserButtonArray::KeepOnly(const std::function<bool(CObject*)>& keep)
{
    // The index stays put after a removal, because the next entry has moved into that place.
    for (int i = 0; i < GetSize();) {
        if (keep(m_aObjects.m_items[i]))
            ++i;
        else
            RemoveAt(i);
    }
    return GetSize();
}

int CUserButtonArray::Prune(BOOL bDelaysCount)
{
    const CButtonHost& host = ButtonHost();
    // Null entries go without the host being asked about them.
    return KeepOnly([&](CObject* object) { return object && host.IsButtonOwned(object, bDelaysCount); });
}

int CUserButtonArray::KeepDeviceEntries(CIRDevice* device)
{
    return KeepOnly([device](CObject* object) {
        // With a null device only the delay steps stay.
        return object &&
               (object->IsKindOf(RUNTIME_CLASS(CClickDelayUserButton)) || (device && device->Contains(object)));
    });
}

int CUserButtonArray::ReplaceObject(CObject* oldObject, CObject* newObject)
{
    const bool bSameKind = oldObject && newObject && oldObject->GetRuntimeClass() == newObject->GetRuntimeClass();
    int count = 0;
    // Going backwards, a removal shifts only entries already visited.
    for (int i = GetUpperBound(); i >= 0; --i) {
        if (m_aObjects.m_items[i] != oldObject)
            continue;
        ++count;
        if (newObject)
            SetAt(i, newObject, bSameKind ? m_aCodes[i] : 0);
        else
            RemoveAt(i);
    }
    return count;
}

int CUserButtonArray::ReportObject(CObject* target, CObject* referrer, UINT kindStringId,
                                   const ReferenceReporter& report) const
{
    int count = 0;
    for (int i = GetUpperBound(); i >= 0; --i) {
        if (m_aObjects.m_items[i] == target) {
            report(referrer, kindStringId);
            ++count;
        }
    }
    return count;
}

void CUserButtonArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        Prune(1);
        // Objects first, then codes: loading reads them in the same order.
        m_aObjects.Serialize(ar);
        ar.SerializeWords(m_aCodes);
        return;
    }
    // Loaded aside so that a malformed file leaves the list as it was.
    CObArray objects;
    QList<quint16> codes;
    objects.Serialize(ar);
    ar.SerializeWords(codes);
    // Callers click entry i with code i: a file that breaks the pairing or names something unclickable is
    // malformed.
    if (codes.size() != objects.m_items.size())
        throw CArchiveException(CArchiveException::badCount, QStringLiteral("button list codes and objects differ"));
    CheckClickable(objects);
    // Must follow the length check, since it removes the same index from both: objects A, null, B
    // with codes 1, 2, 3 become A, B with codes 1, 3.
    DropEmptyEntries(objects, codes);
    m_aObjects.m_items = objects.m_items;
    m_aCodes = codes;
}

// An empty entry names nothing to click; the list's own store would never have kept it, so it is dropped
// rather than taken as damage.
void CUserButtonArray::DropEmptyEntries(CObArray& objects, QList<quint16>& codes)
{
    for (qsizetype i = objects.m_items.size() - 1; i >= 0; --i) {
        if (!objects.m_items[i]) {
            objects.m_items.removeAt(i);
            codes.removeAt(i);
        }
    }
}

void CUserButtonArray::CheckClickable(const CObArray& objects)
{
    for (CObject* object : objects.m_items) {
        if (object && !AsClickable(object))
            throw CArchiveException(CArchiveException::badClass,
                                    QString::fromLatin1(object->GetRuntimeClass()->m_lpszClassName));
    }
}

void CUserButtonArray::AppendPlain(CArchive& ar)
{
    CObArray objects;
    objects.Serialize(ar);
    CheckClickable(objects);
    // Adds to what the list already holds, whereas Serialize replaces it.
    for (CObject* object : objects.m_items) {
        if (object)
            Add(object, CLICKCODE_SHIFT_NEXT);
    }
}

void CUserButtonArray::Export(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    Prune(1);
    ex.WriteObArray(m_aObjects.m_items);
    ex.WriteWordArray(m_aCodes);
}

void CUserButtonArray::SerializeDeviceEntries(CArchive& ar, CIRDevice* device)
{
    if (ar.IsLoading()) {
        Serialize(ar);
        return;
    }
    Prune(1);
    // The device filter works on a copy, so the live list keeps its links to other devices after
    // the save.
    CUserButtonArray own;
    own.Copy(*this);
    own.KeepDeviceEntries(device);
    own.Serialize(ar);
}
