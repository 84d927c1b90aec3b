#pragma once
// A list of clickable objects, each with the click code to click it with: macro steps, activators,
// clusters. It refers to its objects and owns none of them; before it is stored it drops the objects the
// configuration no longer holds.
#include "platform/Archive.h"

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
    // Storing prunes first. Stored in the link pass, after every object named here, so each entry is a
    // reference to an object already in the archive.
    void Serialize(CArchive& ar) override;

private:
    void CheckIndex(int i) const;

    CObArray m_aObjects;
    QList<quint16> m_aCodes; // click code of the entry with the same index
};
