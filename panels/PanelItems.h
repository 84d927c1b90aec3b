#pragma once
// The objects a device panel or a button group owns: buttons, groups and state groups. The order is the
// stacking order on the panel (the first item on top) and the order of saving, exporting and searching.
// The list deletes its objects when it goes; lists elsewhere only refer to them.
#include "panels/QuilvaneButton.h"
#include "platform/Archive.h"

#include <QList>
#include <functional>

class CPanelItems
{
public:
    CPanelItems() = default;
    CPanelItems(const CPanelItems&) = delete;
    CPanelItems& operator=(const CPanelItems&) = delete;
    ~CPanelItems();

    int GetCount() const { return int(m_items.size()); }
    // An index outside 0..count-1 throws std::invalid_argument.
    CObject* GetAt(int i) const;
    CQuilvaneButton* ClickableAt(int i) const { return AsClickable(GetAt(i)); }
    // -1 when the object is no item.
    int IndexOf(const CObject* object) const { return int(m_items.indexOf(object)); }
    const QList<CObject*>& Objects() const { return m_items; }

    // Takes the object, a button or a group, into the list.
    void Append(CObject* object);
    // Removes entry i without deleting it; null for an index out of range.
    CObject* DetachAt(int i);
    // Puts replacement in the entry of oldObject, or removes the entry when replacement is null; neither
    // is deleted, and oldObject is left without a parent. TRUE at once when they are the same item; FALSE
    // when oldObject is no item.
    BOOL Replace(CObject* oldObject, CObject* replacement);
    // Moves entry from to index to (both checked as GetAt does).
    void Move(int from, int to);

    // The object is an item or lies inside a group item. FALSE for null.
    BOOL Contains(CObject* object) const;
    // The lookup by "-"-separated name: the part before the first "-" names an item (its name in mode 2,
    // compared exactly); with nothing after the "-" that item is the result, else the item's FindByName
    // searches it for the rest and the walk goes on with the next item when that finds nothing. 1 when
    // found (out set), else 0 (out unchanged).
    int FindByPath(const QString& path, CQuilvaneButton** out) const;
    void ForEach(const std::function<void(CQuilvaneButton&)>& action) const;
    // The sum of count over the items.
    int Sum(const std::function<int(CQuilvaneButton&)>& count) const;

    // Storing writes the count and each item as an object record. Loading takes the items of a new owner:
    // each must be a button or a group made by this read, with owner as its parent; anything else raises
    // the archive exception (the items taken so far stay in the list, for the owner to delete).
    void Serialize(CArchive& ar, CObject* owner);

private:
    QList<CObject*> m_items;
};
