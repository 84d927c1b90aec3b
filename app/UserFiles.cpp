/*
 * Makes and checks names for the user's files, and turns a device's IR signals into a pak's bytes
 * and back. Both pak directions go through the device's ExchangeSignalPak, whose first argument
 * tells loading from storing. The globals g_pArchive and g_nConfigVersion describe the archive in
 * progress, so each direction saves the version and puts it back. Loading reads and checks the
 * whole pak before it hands anything to the device.
 */
#include "app/UserFiles.h"

#include "drivers/ConstantTables.h"
#include "drivers/IRSignal.h"
#include "panels/IRDevice.h"
#include "platform/Archive.h"

#include <QScopeGuard>

namespace
{

const QString kForbiddenFileChars = QStringLiteral("<>/\\\":|*?");

// The pak's fields, read whole before any button is touched; the archive's objects are freed with it.
struct LoadedPak {
    LONG deviceType = -1;
    QString deviceName;
    QList<quint32> keys;
    CObArray signalList;
};

void ReadPak(CArchive& ar, LoadedPak& pak)
{
    DWORD version = 0;
    ar >> version;
    // Read unsigned, so that a negative word counts as newer.
    if (version > DWORD(kCurrentConfigVersion))
        throw CArchiveException(CArchiveException::badIndex,
                                QStringLiteral("a signal pak of a newer format (%1)").arg(version));
    // The caller's guard puts the old version back, also when a later check here throws.
    g_nConfigVersion = int(version);
    ar >> pak.deviceType >> pak.deviceName;
    ar.SerializeDwords(pak.keys);
    pak.signalList.Serialize(ar);
    // Keys and signals are paired lists, so 3 keys for 2 signals refuses the whole pak.
    if (pak.keys.size() != pak.signalList.m_items.size())
        throw CArchiveException(
            CArchiveException::badCount,
            QStringLiteral("%1 keys for %2 signals").arg(pak.keys.size()).arg(pak.signalList.m_items.size()));
    for (CObject* signal : std::as_const(pak.signalList.m_items)) {
        // A null entry is refused as well, so the device only ever receives real signals.
        if (!signal || !signal->IsKindOf(RUNTIME_CLASS(CIRSignal)))
            throw CArchiveException(CArchiveException::badClass, QStringLiteral("a signal pak entry"));
    }
}

} // namespace

QString SanitizeFileName(const QString& text)
{
    QString name;
    for (const QChar c : text) {
        if (!kForbiddenFileChars.contains(c))
            name.append(c);
    }
    return name.trimmed();
}

QString BackupName(const QString& configFile, const QDate& date)
{
    const qsizetype dot = configFile.lastIndexOf(QLatin1Char('.'));
    // The last dot of "\Quilvane.cfg" is at 9, so the stem is "\Quilvane"; a name without a dot is
    // kept whole.
    const QString stem = dot < 0 ? configFile : configFile.left(dot);
    return date.isValid() ? stem + date.toString(QStringLiteral("_yyMMdd")) : stem;
}

std::optional<QString> UserConfigName(const QString& chosenPath)
{
    // Without a separator both searches give -1 and the whole text is the name; in "C:\tmp/a.cfg"
    // the later one, at 6, wins and leaves "a.cfg".
    const qsizetype cut = std::max(chosenPath.lastIndexOf(QLatin1Char('/')), chosenPath.lastIndexOf(QLatin1Char('\\')));
    const QString name = chosenPath.mid(cut + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        !HasExtension(name, QStringLiteral("cfg")))
        return std::nullopt;
    for (const QChar c : name) {
        // Unlike SanitizeFileName, this refuses the name instead of dropping characters, and
        // refuses control characters too.
        if (kForbiddenFileChars.contains(c) || c.unicode() < 0x20)
            return std::nullopt;
    }
    return kUserConfigsFolder + QLatin1Char('\\') + name;
}

bool HasExtension(const QString& path, const QString& ext)
{
    // The length test rejects a bare ".cfg": its 4 characters are not more than 3 + 1.
    return path.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive) && path.size() > ext.size() + 1;
}

bool SignalPakAsksFirst(int deviceType, const QString& deviceName, int pakType, const QString& pakName)
{
    if (deviceType == -1)
        return false;
    return pakType != deviceType || (deviceType == g_iTypeCodeOther && pakName != deviceName);
}

QByteArray StoreSignalPak(CIRDevice& device, int* count)
{
    QList<quint32> keys;
    CObArray signalList;
    // The collected signals belong to this function, and the guard frees them on the empty return
    // too.
    const auto free = qScopeGuard([&signalList] { qDeleteAll(signalList.m_items); });
    device.ExchangeSignalPak(false, keys, signalList);
    if (count)
        *count = int(signalList.m_items.size());
    if (signalList.m_items.isEmpty())
        return {};
    const int version = g_nConfigVersion;
    g_nConfigVersion = kCurrentConfigVersion;
    CArchive ar;
    g_pArchive = &ar;
    ar << DWORD(kCurrentConfigVersion) << LONG(device.m_nDeviceType) << device.m_strName;
    ar.SerializeDwords(keys);
    signalList.Serialize(ar);
    g_pArchive = nullptr;
    g_nConfigVersion = version;
    return ar.Bytes();
}

int LoadSignalPak(CIRDevice& device, const QByteArray& bytes, const std::function<bool()>& askFirst)
{
    const int version = g_nConfigVersion;
    CArchive ar(bytes);
    // Declared after ar, so it runs while ar still exists, whether the load succeeds, is declined
    // or throws.
    const auto restore = qScopeGuard([&] {
        g_pArchive = nullptr;
        g_nConfigVersion = version;
        ar.DeleteLoadedObjects(); // the buttons keep copies
    });
    g_pArchive = &ar;
    LoadedPak pak;
    ReadPak(ar, pak);
    // Put back already here, so that neither the question nor the exchange runs under the pak's
    // version.
    g_nConfigVersion = version;
    if (SignalPakAsksFirst(device.m_nDeviceType, device.m_strName, pak.deviceType, pak.deviceName) && !askFirst())
        return -1;
    return device.ExchangeSignalPak(true, pak.keys, pak.signalList);
}
