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
// Size indexes with lists of their own; 1 and 4 use those of 3 and 6.
constexpr std::array<int, 5> kOwnListSizes = {0, 2, 3, 5, 6};
constexpr int kMainIconImage = 4;

QImage RenderSvg(const QString& path, int nPixels)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QImage image(nPixels, nPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage PickSizedPng(const QString& folder, int nPixels)
{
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
    if (root.isEmpty())
        return {};
    return [root](const QString& name, int nPixels) { return LoadIconImage(root, name, nPixels); };
}

void AddNames(QStringList& names, const QStringList& typeLabels, const QList<RES_ICON_ENTRY>& rows)
{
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
        auto pack = std::make_shared<CPackResources>(*g_hIconPack);
        tables.packIcons = [pack](const QString& name, int nPixels) { return pack->LoadIcon(name, nPixels); };
    }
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
    if (nCode >= 0 && nCode < nResIconCount)
        return nCode;
    // -2 - nCode is taken only for pack codes: for the largest codes it would not fit an int.
    if (nCode <= -2 && -2 - nCode < nPackIconCount)
        return nResIconCount + (-2 - nCode);
    return kMainIconImage;
}

void CIconImages::BuildIconLists(const CIconTables& tables)
{
    // Drawn outside the lock, so the other threads wait only for the swap.
    std::array<std::shared_ptr<CImageList>, kIconSizeCount> lists;
    for (int nSizeIndex : kOwnListSizes) {
        auto list = std::make_shared<CImageList>(IconPixels(nSizeIndex));
        AddIcons(*list, FolderIcons(tables.strOwnRoot), tables.ownRows);
        AddIcons(*list, tables.packIcons ? tables.packIcons : FolderIcons(tables.strPackRoot), tables.packRows);
        lists[nSizeIndex] = std::move(list);
    }
    lists[1] = lists[3];
    lists[4] = lists[6];

    QMutexLocker lock(&m_iconLock);
    m_apIconLists.swap(lists);
    m_nResIconCount = int(tables.ownRows.size());
    m_nPackIconCount = int(tables.packRows.size());
}

void CIconImages::BuildIconNames(const CIconTables& tables)
{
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
    return nIndex < m_nResIconCount ? nIndex : m_nResIconCount - nIndex - 2;
}

int CIconImages::GetIconCount() const
{
    QMutexLocker lock(&m_iconLock);
    return m_apIconLists[0] ? m_apIconLists[0]->GetImageCount() : 0;
}

CImageList* CIconImages::GetImageList(int nSizeIndex) const
{
    QMutexLocker lock(&m_iconLock);
    return nSizeIndex >= 0 && nSizeIndex < kIconSizeCount ? m_apIconLists[nSizeIndex].get() : nullptr;
}

QImage CIconImages::GetIcon(int nCode, int nSizeIndex) const
{
    QMutexLocker lock(&m_iconLock);
    if (nCode == -1 || nSizeIndex < 0 || nSizeIndex >= kIconSizeCount || !m_apIconLists[nSizeIndex])
        return {};
    return m_apIconLists[nSizeIndex]->GetIcon(::IconCodeToImageIndex(nCode, m_nResIconCount, m_nPackIconCount));
}

CImageList* CIconImages::CreateIconImageList(int nCode, int nSizeIndex, CImageList* pList) const
{
    const QImage icon = GetIcon(nCode, nSizeIndex);
    if (icon.isNull())
        return nullptr;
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
    return m_pIconNames->value(::IconCodeToImageIndex(nCode, m_nResIconCount, m_nPackIconCount));
}
