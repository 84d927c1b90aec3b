/*
 * Finds the pack's resource table once, in the constructor, and answers every request by a linear
 * walk over it. An icon takes two lookups: the group's directory lists sizes and ids, and the best
 * entry's id is then the name of the image to decode. The object keeps a pointer into the table,
 * so the library must stay loaded while it is queried.
 */
#include "app/PackResources.h"

#include <QtEndian>

namespace
{
// A pack's table is a few hundred rows; a larger count is a broken file, not a pack.
constexpr uint32_t kMostResources = 1u << 16;

struct CIconDirEntry {
    int nPixels;
    int nId;
};

// The entries of an icon directory; empty when it is malformed.
QList<CIconDirEntry> IconDirEntries(const QByteArray& dir)
{
    const auto* p = reinterpret_cast<const uchar*>(dir.constData());
    if (dir.size() < QVN4_ICON_DIR_HEADER || qFromLittleEndian<quint16>(p) != 0 ||
        qFromLittleEndian<quint16>(p + 2) != 1)
        return {};
    const int count = qFromLittleEndian<quint16>(p + 4);
    // Checks that all announced entries lie within the data before any is read.
    if (dir.size() < QVN4_ICON_DIR_HEADER + qsizetype(count) * QVN4_ICON_DIR_ENTRY)
        return {};
    QList<CIconDirEntry> entries;
    for (int i = 0; i < count; ++i) {
        const uchar* e = p + QVN4_ICON_DIR_HEADER + i * QVN4_ICON_DIR_ENTRY;
        // The size is stored in one byte, where 0 stands for 256.
        entries.append({e[0] ? e[0] : 256, qFromLittleEndian<quint16>(e + 12)});
    }
    return entries;
}

} // namespace

// For a wanted 32, 48 beats both 24 and 64, and 24 beats 16. Equal sizes return false, so the
// earlier entry stays.
bool IconFitsBetter(int n, int nBest, int nWanted)
{
    if (nBest == 0)
        return true;
    if ((n >= nWanted) != (nBest >= nWanted))
        return n >= nWanted;
    return n >= nWanted ? n < nBest : n > nBest;
}

CPackResources::CPackResources(CDynamicLibrary& pack)
{
    const auto* table = pack.Entry<const QVN4_PACK_TABLE*>(QVN4_PACK_TABLE_SYMBOL);
    // The layout is compared before the other fields are read, as they mean something only in the
    // known layout.
    if (table && table->nLayout == QVN4_PACK_TABLE_LAYOUT && table->pResources && table->nResources <= kMostResources) {
        m_pResources = table->pResources;
        m_nResources = table->nResources;
    }
}

QStringList CPackResources::Names(const char* pszType) const
{
    QStringList names;
    for (uint32_t i = 0; i < m_nResources; ++i) {
        const QVN4_PACK_RESOURCE& r = m_pResources[i];
        if (r.pszType && r.pszName && qstrcmp(r.pszType, pszType) == 0)
            names.append(QString::fromLatin1(r.pszName));
    }
    return names;
}

// Type and name are compared with case, and the first match wins.
std::optional<QByteArray> CPackResources::Find(const char* pszType, const QString& name) const
{
    for (uint32_t i = 0; i < m_nResources; ++i) {
        const QVN4_PACK_RESOURCE& r = m_pResources[i];
        if (r.pszType && r.pszName && r.pData && qstrcmp(r.pszType, pszType) == 0 &&
            QLatin1StringView(r.pszName) == name)
            return QByteArray(reinterpret_cast<const char*>(r.pData), qsizetype(r.cbData));
    }
    return std::nullopt;
}

QImage CPackResources::LoadIcon(const QString& name, int nPixels, bool* pbExact) const
{
    if (pbExact)
        *pbExact = false;
    const auto dir = Find("GROUP_ICON", name);
    if (!dir || nPixels <= 0)
        return {};
    // Zero pixels means that nothing is chosen yet; it stays so for an empty or malformed
    // directory, and no image is looked up.
    CIconDirEntry best{0, 0};
    for (const CIconDirEntry& entry : IconDirEntries(*dir))
        if (IconFitsBetter(entry.nPixels, best.nPixels, nPixels))
            best = entry;
    const auto png = best.nPixels ? Find("ICON", QString::number(best.nId)) : std::nullopt;
    QImage image = png ? QImage::fromData(*png, "PNG") : QImage();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Goes by the decoded image's real size, not the size its directory entry claims.
    if (image.size() == QSize(nPixels, nPixels)) {
        if (pbExact)
            *pbExact = true;
        return image;
    }
    return image.scaled(nPixels, nPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
