#pragma once
// The button icons in the seven icon sizes: image lists built from the program's own icons and those of
// the icon pack, one name per image, and the conversions between icon codes and image indexes.
//
// Icon codes: 0 and up the program's own icon of that row, -1 none, -2 - k icon k of the pack, whose image
// index is the number of own icons + k. Any other code stands for the program's main icon (image 4).
//
// The lists are rebuilt on the user-interface thread; the web request and satellite threads copy icons
// and names out of them. One lock guards the lists and names: every operation below takes it. A size's list
// is drawn when it is first needed, by whichever thread needs it, so the tables (and the icon pack library
// they read) must stay as they are until the next rebuild.
#include "app/ImageList.h"
#include "drivers/ConstantTables.h"
#include "platform/WinTypes.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

constexpr int kIconSizeCount = 7;
// Square pixels of size index 0..6 (16, 24, 32, 48, 64, 96, 128); 0 outside.
int IconPixels(int nSizeIndex);

// Where icons are found by name: "<root>/<name>.svg", drawn at each size, or a folder "<root>/<name>/"
// of one PNG per size named by its pixels ("16.png" ... "128.png"), of which the best fit is taken.
inline const QString kOwnIconRoot = QStringLiteral(":/icons");

// An icon by name drawn at a size; null where there is none.
using CPackIconLoader = std::function<QImage(const QString& name, int nPixels)>;

// What the lists and names are built from, in image order: the own rows, then the pack's.
struct CIconTables {
    QList<RES_ICON_ENTRY> ownRows;
    QList<RES_ICON_ENTRY> packRows;
    QStringList typeLabels; // label of each type-code row
    QString strOwnRoot = kOwnIconRoot;
    QString strPackRoot;       // the pack's icons in a folder, when there is no pack library
    CPackIconLoader packIcons; // the pack's icons out of the loaded pack library
};
// The tables read at start-up: the program's icon map, the pack's, the type-code labels and the icons of
// the loaded pack library, which must stay loaded while the tables are in use.
CIconTables IconTablesFromMaps();

// By the counts of the tables read at start-up.
int IconCodeToImageIndex(int nCode);
int IconCodeToImageIndex(int nCode, int nResIconCount, int nPackIconCount);

class CIconImages
{
public:
    // Rebuilds the lists: one per size, of the own icons then the pack's, each drawn at its first use. An
    // icon that cannot be loaded takes its place as a transparent image, so codes and image indexes always
    // match.
    void BuildIconLists(const CIconTables& tables = IconTablesFromMaps());
    // Rebuilds the names: per image, the label of its row's type code (empty past the type-code table).
    void BuildIconNames(const CIconTables& tables = IconTablesFromMaps());

    // By the counts of the tables the lists were built from.
    int IconCodeToImageIndex(int nCode) const;
    // -1 at or past the image count or past the pack.
    int ImageIndexToIconCode(int nIndex) const;
    // Images in each list.
    int GetIconCount() const;
    // The list of a size index, null above 6; sizes 1 and 4 share the lists of 3 and 6 (48 and 128
    // pixels). User-interface thread only: a rebuild deletes the lists.
    CImageList* GetImageList(int nSizeIndex) const;
    // A copy of the icon; null for a size index above 6, for code -1 and for an image past the lists.
    QImage GetIcon(int nCode, int nSizeIndex) const;
    // The icon alone in a list of its size: pList emptied and remade, or a new list the caller owns.
    // Null, with pList untouched, where GetIcon gives null.
    CImageList* CreateIconImageList(int nCode, int nSizeIndex, CImageList* pList = nullptr) const;
    // Empty for code -1 and past the names.
    QString GetIconName(int nCode) const;

private:
    // The list of a valid size index, drawn now when this is its first use; null before the first build.
    // The lock is held.
    CImageList* ListLocked(int nSizeIndex) const;

    mutable QMutex m_iconLock;
    std::optional<CIconTables> m_tables; // what the lists are drawn from
    mutable std::array<std::unique_ptr<CImageList>, kIconSizeCount> m_apIconLists;
    std::unique_ptr<QStringList> m_pIconNames;
    int m_nResIconCount = 0;
    int m_nPackIconCount = 0;
};
