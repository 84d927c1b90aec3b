#pragma once
// The resources of the loaded icon pack library, read out of its data table: resources by type and name,
// and its icon groups drawn at a size. Copies are returned; nothing refers into the library once read.
#include "iconpack/ResourcePack.h"
#include "platform/DynamicLibrary.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <optional>

// Whether an image of n pixels serves a request for nWanted better than one of nBest (0: none yet): an exact
// or larger image beats a smaller one, the smallest larger one wins, and among smaller ones the largest.
bool IconFitsBetter(int n, int nBest, int nWanted);

class CPackResources
{
public:
    // Empty when the library is not loaded, lacks the table or has a table of another layout.
    explicit CPackResources(CDynamicLibrary& pack);

    bool IsEmpty() const { return m_nResources == 0; }
    // The names of every resource of the type, in table order.
    QStringList Names(const char* pszType) const;
    std::optional<QByteArray> Find(const char* pszType, const QString& name) const;
    // The group's image of exactly nPixels when it has one (*pbExact set), else the best fit scaled to
    // nPixels: an exact or larger image before a smaller one. Null without the group or a readable image.
    QImage LoadIcon(const QString& name, int nPixels, bool* pbExact = nullptr) const;

private:
    const QVN4_PACK_RESOURCE* m_pResources = nullptr;
    uint32_t m_nResources = 0;
};
