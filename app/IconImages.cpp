/*
 * Draws the button icons and converts between icon codes, image indexes and names. BuildIconLists
 * only stores the tables and counts and drops the old lists; ListLocked draws a list on first
 * request, own rows before pack rows. BuildIconNames uses the same row order, so one index fits
 * both images and names as long as both are built from the same tables. The lock is not recursive,
 * so code holding it calls only ListLocked and the free functions.
 */
#include "app/IconImages.h"
#include "app/AppGlobals.h"
#include "app/PackResources.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace
{
constexpr std::array<int, kIconSizeCount> kIconPixels = {16, 24, 32, 48, 64, 96, 128};
// Size indexes 1 and 4 (24 and 64 pixels) use the lists of 3 and 6 (48 and 128).
int OwnListSize(int nSizeIndex)
{
    return nSizeIndex == 1 || nSizeIndex == 4 ? nSizeIndex + 2 : nSizeIndex;
}
constexpr int kMainIconImage = 4;

QImage RenderSvg(const QString& path, int nPixels)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QImage image(nPixels, nPixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the drawing need not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage PickSizedPng(const QString& folder, int nPixels)
{
    // 0 means no file found yet, which is why only sizes above 0 are accepted below. A name that
    // is not a number, such as "large.png", is passed over.
    int nBest = 0;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files)) {
        bool ok = false;
        const int n = QFileInfo(file).completeBaseName().toInt(&ok);
        if (ok && n > 0 && IconFitsBetter(n, nBest, nPixels))
            nBest = n;
    }
    return nBest ? QImage(QStringLiteral("%1/%2.png").arg(folder).arg(nBest)) : QImage();
}

QImage LoadIconImage(const QString& root, const QString& name, int nPixels)
{
    const QString base = root + u'/' + name;
    // An SVG that exists settles the matter: if it cannot be parsed the result is null, and the
    // PNG folder is not tried.
    if (QFileInfo::exists(base + QStringLiteral(".svg")))
        return RenderSvg(base + QStringLiteral(".svg"), nPixels);
    return PickSizedPng(base, nPixels);
}

void AddIcons(CImageList& list, const CPackIconLoader& load, const QList<RES_ICON_ENTRY>& rows)
{
    for (const RES_ICON_ENTRY& row : rows) {
        QImage image = load ? load(row.szName, list.GetPixels()) : QImage();
        if (image.isNull()) {
            image = QImage(list.GetPixels(), list.GetPixels(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        list.Add(image);
    }
}

CPackIconLoader FolderIcons(const QString& root)
{
    // Without a root the paths would start at "/". The empty loader makes AddIcons take
    // placeholders instead.
    if (root.isEmpty())
        return {};
    return [root](const QString& name, int nPixels) { return LoadIconImage(root, name, nPixels); };
}

void AddNames(QStringList& names, const QStringList& typeLabels, const QList<RES_ICON_ENTRY>& rows)
{
    // A type code past the labels still adds an empty name, so that later names keep their image
    // index.
    for (const RES_ICON_ENTRY& row : rows)
        names.append(row.nTypeCode < DWORD(typeLabels.size()) ? typeLabels.at(row.nTypeCode) : QString());
}
} // namespace

int IconPixels(int nSizeIndex)
{
    return nSizeIndex >= 0 && nSizeIndex < kIconSizeCount ? kIconPixels[nSizeIndex] : 0;
}

CIconTables IconTablesFromMaps()
{
    CIconTables tables;
    tables.ownRows = g_pResIconMap;
    tables.packRows = g_pPackIconMap;
    if (g_hIconPack && g_hIconPack->IsLoaded()) {
        // Shared, because copying the tables copies the loader too; the copies then use one
        // CPackResources.
        auto pack = std::make_shared<CPackResources>(*g_hIconPack);
        // A list drawn after the pack was freed takes placeholders rather than reading the freed library.
        tables.packIcons = [pack, library = g_hIconPack](const QString& name, int nPixels) {
            return g_hIconPack == library ? pack->LoadIcon(name, nPixels) : QImage();
        };
    }
    // Kept in table order, since AddNames uses a row's type code as the index.
    for (const TYPE_CODE_ENTRY& entry : g_pTypeCodeTable)
        tables.typeLabels.append(entry.szLabel);
    return tables;
}

int IconCodeToImageIndex(int nCode)
{
    return IconCodeToImageIndex(nCode, g_nResIconCount, g_nPackIconCount);
}

int IconCodeToImageIndex(int nCode, int nResIconCount, int nPackIconCount)
{
    // With 10 own and 5 pack icons, code 3 gives image 3, -2 gives 10 and -6 gives 14, while -1,
    // -7 and 10 give the main icon, 4.
    if (nCode >= 0 && nCode < nResIconCount)
        return nCode;
    // -2 - nCode is taken only for pack codes: for the largest codes it would not fit an int.
    if (nCode <= -2 && -2 - nCode < nPackIconCount)
        return nResIconCount + (-2 - nCode);
    return kMainIconImage;
}

void CIconImages::BuildIconLists(const CIconTables& tables)
{
    QMutexLocker lock(&m_iconLock);
    m_tables = tables;
    for (auto& list : m_apIconLists)
        list.reset();
    m_nResIconCount = int(tables.ownRows.size());
    m_nPackIconCount = int(tables.packRows.size());
}

CImageList* CIconImages::ListLocked(int nSizeIndex) const
{
    if (!m_tables)
        return nullptr;
    // Sizes 1 and 3 both land in slot 3, and whichever is asked for first draws the list for both;
    // slots 1 and 4 stay empty.
    const int nOwn = OwnListSize(nSizeIndex);
    std::unique_ptr<CImageList>& list = m_apIconLists[nOwn];
    // Drawing runs under the caller's lock, so another thread asking meanwhile waits and then
    // finds the list ready.
    if (!list) {
        list = std::make_unique<CImageList>(IconPixels(nOwn));
        AddIcons(*list, FolderIcons(m_tables->strOwnRoot), m_tables->ownRows);
        AddIcons(*list, m_tables->packIcons ? m_tables->packIcons : FolderIcons(m_tables->strPackRoot),
                 m_tables->packRows);
    }
    return list.get();
}

void CIconImages::BuildIconNames(const CIconTables& tables)
{
    // Filled before the lock is taken, so readers wait only for the swap. The old names end up in
    // this pointer and are freed after the lock is released.
    auto names = std::make_unique<QStringList>();
    AddNames(*names, tables.typeLabels, tables.ownRows);
    AddNames(*names, tables.typeLabels, tables.packRows);

    QMutexLocker lock(&m_iconLock);
    m_pIconNames.swap(names);
}

int CIconImages::IconCodeToImageIndex(int nCode) const
{
    QMutexLocker lock(&m_iconLock);
    return ::IconCodeToImageIndex(nCode, m_nResIconCount, m_nPackIconCount);
}

int CIconImages::ImageIndexToIconCode(int nIndex) const
{
    QMutexLocker lock(&m_iconLock);
    // Every row has an image, so the rows are also the image count.
    if (nIndex >= m_nResIconCount + m_nPackIconCount)
        return -1;
    // The inverse of the code conversion: with 10 own icons, index 12 gives 10 - 12 - 2 = -4, and
    // code -4 gives 10 + 2 = 12.
    return nIndex < m_nResIconCount ? nIndex : m_nResIconCount - nIndex - 2;
}

int CIconImages::GetIconCount() const
{
    QMutexLocker lock(&m_iconLock);
    return m_tables ? m_nResIconCount + m_nPackIconCount : 0; // every row has an image
}

CImageList* CIconImages::GetImageList(int nSizeIndex) const
{
    QMutexLocker lock(&m_iconLock);
    // ListLocked indexes its array without a check, so the range is tested first.
    return nSizeIndex >= 0 && nSizeIndex < kIconSizeCount ? ListLocked(nSizeIndex) : nullptr;
}

QImage CIconImages::GetIcon(int nCode, int nSizeIndex) const
{
    QMutexLocker lock(&m_iconLock);
    // Code -1 must be caught here, as the conversion below would turn it into the main icon.
    // Testing m_tables ensures that ListLocked does not return null.
    if (nCode == -1 || nSizeIndex < 0 || nSizeIndex >= kIconSizeCount || !m_tables)
        return {};
    return ListLocked(nSizeIndex)->GetIcon(::IconCodeToImageIndex(nCode, m_nResIconCount, m_nPackIconCount));
}

CImageList* CIconImages::CreateIconImageList(int nCode, int nSizeIndex, CImageList* pList) const
{
    // GetIcon takes the lock itself, so it must not be held here.
    const QImage icon = GetIcon(nCode, nSizeIndex);
    if (icon.isNull())
        return nullptr;
    // The list gets the size asked for, not that of the shared list: for size index 1 the icon
    // arrives at 48 pixels and Add scales it to 24.
    if (pList)
        pList->Create(IconPixels(nSizeIndex));
    else
        pList = new CImageList(IconPixels(nSizeIndex));
    pList->Add(icon);
    return pList;
}

QString CIconImages::GetIconName(int nCode) const
{
    QMutexLocker lock(&m_iconLock);
    if (nCode == -1 || !m_pIconNames)
        return {};
    // value() gives an empty string for an index past the names.
    return m_pIconNames->value(::IconCodeToImageIndex(nCode, m_nResIconCount, m_nPackIconCount));
}
