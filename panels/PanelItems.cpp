/*
 * Keeps the ordered, owning list of a panel's or group's objects, and searches and saves it.
 * Append and loading admit only buttons and groups, and the other methods rely on that when they
 * dereference AsClickable of an entry unchecked. Searches reach nested objects by asking each
 * item, which looks through its own contents.
 */
#include "panels/PanelItems.h"

#include "panels/ButtonGroup.h"
#include "panels/UserButton.h"

#include <stdexcept>

namespace
{
// Accepts derived classes too. It dereferences object, so null has to be ruled out before the
// call.
bool IsItemClass(const CObject* object)
{
    return object->IsKindOf(RUNTIME_CLASS(CUserButton)) || object->IsKindOf(RUNTIME_CLASS(CButtonGroup));
}

[[noreturn]] void RefuseItem(const CObject* object, const char* why)
{
    throw CArchiveException(
        CArchiveException::badClass,
        QStringLiteral("a %1 %2").arg(QString::fromLatin1(object->GetRuntimeClass()->m_lpszClassName),
                                      QString::fromLatin1(why)));
}
} // namespace

CPanelItems::~CPanelItems()
{
    qDeleteAll(m_items);
}

CObject* CPanelItems::GetAt(int i) const
{
    if (i < 0 || i >= GetCount())
        throw std::invalid_argument("panel item index out of range");
    return m_items[i];
}

void CPanelItems::Append(CObject* object)
{
    if (!object || !IsItemClass(object))
        throw std::invalid_argument("only buttons and groups are panel items");
    m_items.append(object);
}

CObject* CPanelItems::DetachAt(int i)
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    // Ownership passes to the caller; the object's parent is left as it was.
    return m_items.takeAt(i);
}

BOOL CPanelItems::Replace(CObject* oldObject, CObject* replacement)
{
    const int i = IndexOf(oldObject);
    if (i < 0)
        return 0;
    // Tested before the parent is cleared, or an item replaced by itself would stay in the list
    // without a parent.
    if (oldObject == replacement)
        return 1;
    AsClickable(oldObject)->SetParentView(nullptr);
    if (replacement) {
        // The list now owns replacement, which must be clickable, and the caller owns oldObject.
        // The replacement's parent is not set here.
        m_items[i] = replacement;
    } else {
        m_items.removeAt(i);
        m_items.squeeze();
    }
    return 1;
}

void CPanelItems::Move(int from, int to)
{
    // Called only for the range check; the results are dropped. The index to is the final
    // position: moving 0 to 2 in A, B, C gives B, C, A.
    GetAt(from);
    GetAt(to);
    m_items.move(from, to);
}

BOOL CPanelItems::Contains(CObject* object) const
{
    if (!object)
        return 0;
    for (CObject* item : m_items) {
        if (item == object || AsClickable(item)->Contains(object))
            return 1;
    }
    return 0;
}

int CPanelItems::FindByPath(const QString& path, CQuilvaneButton** out) const
{
    // "A-B-C" splits into "A" and "B-C", while "A-" leaves an empty rest and so finds A itself.
    const qsizetype dash = path.indexOf(QLatin1Char('-'));
    const QString head = dash < 0 ? path : path.left(dash);
    const QString rest = dash < 0 ? QString() : path.mid(dash + 1);
    for (CObject* object : m_items) {
        CQuilvaneButton* item = AsClickable(object);
        if (item->GetName(2) != head)
            continue;
        if (rest.isEmpty()) {
            *out = item;
            return 1;
        }
        // A miss does not end the search, since a later item may have the same name.
        if (item->FindByName(rest, out) == 1)
            return 1;
    }
    return 0;
}

void CPanelItems::ForEach(const std::function<void(CQuilvaneButton&)>& action) const
{
    // The action must not add or remove entries, as that would invalidate the running iteration.
    for (CObject* item : m_items)
        action(*AsClickable(item));
}

int CPanelItems::Sum(const std::function<int(CQuilvaneButton&)>& count) const
{
    int total = 0;
    for (CObject* item : m_items)
        total += count(*AsClickable(item));
    return total;
}

void CPanelItems::Serialize(CArchive& ar, CObject* owner)
{
    if (ar.IsStoring()) {
        ar.WriteCount(quint32(m_items.size()));
        for (const CObject* item : std::as_const(m_items))
            ar.WriteObject(item);
        return;
    }
    // The list is emptied before the objects are deleted, so an exception from the read below
    // leaves no deleted pointers in it.
    qDeleteAll(std::exchange(m_items, {}));
    // Each record takes at least its 16-bit tag.
    const quint32 count = ar.ReadCount(2);
    for (quint32 i = 0; i < count; ++i) {
        CObject* item = ar.ReadOwnedObject(RUNTIME_CLASS(CObject));
        if (!IsItemClass(item))
            RefuseItem(item, "is no button or group");
        // Names, colours and permissions are looked up through the parents, so a parent other than the
        // owner could loop.
        if (AsClickable(item)->GetParentView() != owner)
            RefuseItem(item, "names another parent than its owner");
        m_items.append(item);
    }
}
