// The settings of CQuilvane2App in the registry store: the application key and its "Dongles\<slot>"
// subkeys. Every value starts at its default and takes the stored value only when it reads as its type.
#include "app/AppGlobals.h"
#include "app/Quilvane2App.h"
#include "platform/Settings.h"

#include <QStringList>
#include <cerrno>

namespace
{

const QString kZoneDelay = QStringLiteral("ZoneDelay");
const QString kWebPort = QStringLiteral("WebPort");
const QString kWebBindAddress = QStringLiteral("WebBindAddress");
const QString kWebAnySource = QStringLiteral("WebAnySource");
const QString kWebHostNames = QStringLiteral("WebHostNames");
const QString kSatelliteInterface = QStringLiteral("SatelliteInterface");
const QString kFuzz = QStringLiteral("Fuzz");
const QString kMinSleep = QStringLiteral("MinSleep");
const QString kOption = QStringLiteral("Option");
const QString kFontScale = QStringLiteral("FontScale");
const QString kLearnModePassword = QStringLiteral("LearnModePassword");
const QString kNoGDIPlusRendering = QStringLiteral("NoGDIPlusRendering");
const QString kCfgOverride = QStringLiteral("CfgOverride");
const QString kWebSite = QStringLiteral("WebSite");
const QString kType = QStringLiteral("Type");
const QString kRXMode = QStringLiteral("RXMode");
const QString kPort = QStringLiteral("Port");
const QString kTXLoBand = QStringLiteral("TXLoBand");
const QString kTXHiBand = QStringLiteral("TXHiBand");
const QString kRXLoCfg = QStringLiteral("RXLoCfg");
const QString kRXHiCfg = QStringLiteral("RXHiCfg");
const QString kDebloom = QStringLiteral("Debloom");
const QString kPrePad = QStringLiteral("PrePad");
const QString kRXStop = QStringLiteral("RXStop");

constexpr DWORD kFontScaleCount = 5;
constexpr qsizetype kCfgOverrideMaxChars = 259;

QString DongleKey(int slot)
{
    return QStringLiteral("Dongles\\%1").arg(slot);
}

template <typename T> void TakeDword(const CRegistryKey& key, const QString& name, T* target)
{
    if (const auto value = key.QueryDword(name))
        *target = T(*value);
}

// The stored number read as signed, made positive.
void TakeAbsolute(const CRegistryKey& key, const QString& name, int* target)
{
    if (const auto value = key.QueryDword(name))
        *target = int(LONG(*value) < 0 ? 0u - *value : *value);
}

// A nonzero stored carrier replaces the default.
void TakeBand(const CRegistryKey& key, const QString& name, DWORD defaultBand, DWORD* target)
{
    *target = defaultBand;
    if (const auto value = key.QueryDword(name); value && *value != 0)
        *target = *value;
}

// A configuration file name relative to the data folder: "*.cfg", none of the characters that no file
// name may hold, and no ".." that would lead out of the data folder.
bool IsUsableCfgOverride(const QString& name)
{
    if (!name.endsWith(QStringLiteral(".cfg"), Qt::CaseInsensitive))
        return false;
    for (const QChar c : QStringLiteral("<>/\":|*?")) {
        if (name.contains(c))
            return false;
    }
    return !name.split('\\').contains(QStringLiteral(".."));
}

void LoadCfgOverride(const CRegistryKey& key)
{
    g_strCfgOverride.clear();
    if (const auto value = key.QueryString(kCfgOverride); value && value->size() <= kCfgOverrideMaxChars)
        g_strCfgOverride = *value;
    if (!g_strCfgOverride.isEmpty() && !IsUsableCfgOverride(g_strCfgOverride))
        g_strCfgOverride.clear();
}

// By default the web server listens everywhere but answers only local sources, under the machine's names.
void LoadWebAccess(const CRegistryKey& key)
{
    g_strWebBindAddress = QStringLiteral("+");
    if (const auto address = key.QueryString(kWebBindAddress); address && !address->trimmed().isEmpty())
        g_strWebBindAddress = address->trimmed();
    g_bWebAnySource = 0;
    TakeDword(key, kWebAnySource, &g_bWebAnySource);
    g_strWebHostNames = key.QueryString(kWebHostNames).value_or(QString());
}

// A port or host name of any length is taken; the carriers always restart from their defaults.
void LoadDongleSlot(const CRegistryKey& key, DONGLE_SLOT& slot)
{
    TakeDword(key, kType, &slot.Type);
    TakeDword(key, kRXMode, &slot.RXMode);
    if (const auto port = key.QueryString(kPort))
        slot.Port = *port;
    TakeBand(key, kTXLoBand, kDefaultTXLoBand, &slot.TXLoBand);
    TakeBand(key, kTXHiBand, kDefaultTXHiBand, &slot.TXHiBand);
    TakeDword(key, kRXLoCfg, &slot.RXLoCfg);
    TakeDword(key, kRXHiCfg, &slot.RXHiCfg);
}

bool SaveDongleSlot(CRegistryKey key, const DONGLE_SLOT& slot)
{
    return key.SetDword(kType, slot.Type) && key.SetDword(kRXMode, slot.RXMode) && key.SetString(kPort, slot.Port);
}

} // namespace

// The reason a settings file cannot be used is left in errno for the caller's message.
BOOL CQuilvane2App::OpenRegistryKey()
{
    CloseRegistryKey();
    CRegistryKey key(CRegistryKey::DefaultFile());
    if (!key.IsOpen()) {
        errno = key.Error();
        m_strRegistryError = key.ErrorText();
        return false;
    }
    m_hRegKey.emplace(std::move(key));
    return true;
}

void CQuilvane2App::CloseRegistryKey()
{
    if (m_hRegKey)
        m_hRegKey->Flush();
    m_hRegKey.reset();
}

BOOL CQuilvane2App::LoadSettings()
{
    if (!m_hRegKey)
        return false;
    CRegistryKey& key = *m_hRegKey;
    g_nZoneDelay = 250;
    TakeAbsolute(key, kZoneDelay, &g_nZoneDelay);
    g_nWebPort = kDefaultWebPort;
    TakeAbsolute(key, kWebPort, &g_nWebPort);
    LoadWebAccess(key);
    g_strSatelliteInterface = key.QueryString(kSatelliteInterface).value_or(QString()).trimmed();
    g_strWebSite = key.QueryString(kWebSite).value_or(QString()).trimmed();
    g_nFuzz = 8;
    TakeDword(key, kFuzz, &g_nFuzz);
    g_nMinSleep = 60;
    TakeDword(key, kMinSleep, &g_nMinSleep);
    g_dwOptions = 0;
    TakeDword(key, kOption, &g_dwOptions);
    m_nFontScale = 0;
    if (const auto scale = key.QueryDword(kFontScale); scale && *scale < kFontScaleCount)
        m_nFontScale = *scale;
    m_nFontScaleSaved = m_nFontScale;
    m_nFittedFontSize = 0; // measured again for the scale read
    LoadLearnModePassword(key);
    g_bNoGDIPlusRendering = 0;
    TakeDword(key, kNoGDIPlusRendering, &g_bNoGDIPlusRendering);
    LoadCfgOverride(key);
    g_dwGuidanceDone = 0;
    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        LoadDongleSlot(key.CreateSubKey(DongleKey(slot)), m_aDongleSlots[slot]);
    return SaveSettings();
}

void CQuilvane2App::LoadDongleTypeOverrides(DONGLE_SLOT& slot)
{
    if (!OpenRegistryKey())
        return;
    const CRegistryKey key = m_hRegKey->CreateSubKey(QStringLiteral("DTypes\\%1").arg(slot.Type));
    TakeDword(key, kDebloom, &slot.Debloom);
    TakeDword(key, kPrePad, &slot.PrePad);
    TakeDword(key, kRXStop, &slot.RXStop);
    CloseRegistryKey();
}

// A missing or empty value leaves the password as it is. A clear text is replaced in the store by its hash
// at once; a value that cannot be read locks Learn Mode.
void CQuilvane2App::LoadLearnModePassword(CRegistryKey& key)
{
    if (!key.Exists(kLearnModePassword))
        return;
    const auto stored = key.QueryString(kLearnModePassword);
    if (!stored) {
        m_learnModePassword.SetUnreadable();
        return;
    }
    if (!stored->isEmpty() && m_learnModePassword.TakeStored(*stored))
        key.SetString(kLearnModePassword, m_learnModePassword.Hash());
}

BOOL CQuilvane2App::SaveSettings()
{
    if (!m_hRegKey)
        return false;
    CRegistryKey& key = *m_hRegKey;
    if (!key.SetDword(kOption, g_dwOptions) || !key.SetDword(kFontScale, m_nFontScaleSaved) ||
        !key.SetString(kCfgOverride, g_strCfgOverride))
        return false;
    for (int slot = 0; slot < kDongleSlotCount; ++slot) {
        if (!SaveDongleSlot(key.CreateSubKey(DongleKey(slot)), m_aDongleSlots[slot]))
            return false;
    }
    if (!key.Flush()) {
        m_strRegistryError = key.ErrorText();
        return false;
    }
    return true;
}
