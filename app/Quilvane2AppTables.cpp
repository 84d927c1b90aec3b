// The constant tables of CQuilvane2App and the icon pack binding. The tables are read from the program's
// own HTML resource; the pack is a shared library of data whose resource table carries its icons and icon map.
#include "app/AppGlobals.h"
#include "app/PackResources.h"
#include "app/Quilvane2App.h"
#include "drivers/ConstantTables.h"
#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"

#include <QFile>
#include <exception>
#include <optional>

namespace
{

const QString kTablesResource = QStringLiteral("html/182.html");
const QString kPackLibrary = QStringLiteral("\\libQVN4RsrcPack.so");

std::optional<QString> ReadHtmlResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return HtmlResourceText(file.readAll());
}

} // namespace

BOOL CQuilvane2App::LoadBuiltInIconMap(const QString& module)
{
    const auto text = ReadHtmlResource(module + kTablesResource);
    return text && ParseIconMap(&g_pResIconMap, &g_nResIconCount, *text);
}

BOOL CQuilvane2App::LoadTypeCodeTable(const QString& module)
{
    const auto text = ReadHtmlResource(module + kTablesResource);
    return text && ParseTypeCodeTable(*text);
}

// The pack holds one HTML resource; should it hold more, the last name is taken.
BOOL CQuilvane2App::LoadPackIconMap(CDynamicLibrary& pack)
{
    const CPackResources resources(pack);
    const QStringList names = resources.Names("HTML");
    if (names.isEmpty())
        return false;
    const auto data = resources.Find("HTML", names.last());
    ParseIconMap(&g_pPackIconMap, &g_nPackIconCount, data ? HtmlResourceText(*data) : QString());
    return data.has_value();
}

QString CQuilvane2App::LoadIconPack()
{
    const QString path = JoinPath(g_strProgramFolder, kPackLibrary);
    try {
        auto pack = std::make_unique<CDynamicLibrary>();
        if (!pack->Load(path))
            return {};
        m_iconPack = std::move(pack);
        g_hIconPack = m_iconPack.get();
        LoadPackIconMap(*g_hIconPack);
    } catch (const std::exception& error) {
        return QStringLiteral("Problem loading add-on resources!!\nProgram will continue without it.\n") + path +
               QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
    return {};
}

void CQuilvane2App::FreeIconPack()
{
    g_hIconPack = nullptr;
    m_iconPack.reset();
}
