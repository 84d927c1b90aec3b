/*
 * Finds texts by binary search, so the table must stay sorted by ascending id. A missing id yields
 * a visible placeholder.
 */
#include "platform/ResString.h"

#include "resources/StringTable.h"

#include <algorithm>

namespace
{
constexpr qsizetype kMaxChars = 299;

const RES_STRING* FindRow(UINT id)
{
    const RES_STRING* end = g_aStringTable + g_nStringTableSize;
    const RES_STRING* found =
        std::lower_bound(g_aStringTable, end, id, [](const RES_STRING& row, UINT key) { return row.id < key; });
    // lower_bound stops at the first id not below the one asked for, so a gap lands on a
    // neighbour.
    return found != end && found->id == id ? found : nullptr;
}

} // namespace

bool HasResString(UINT id)
{
    return FindRow(id) != nullptr;
}

QString LoadResString(UINT id, const QString& suffix)
{
    const RES_STRING* row = FindRow(id);
    QString text = row ? QString::fromUtf16(row->text) : QStringLiteral("String(%1)?").arg(id);
    text.append(suffix);
    text.truncate(kMaxChars);
    return text;
}
