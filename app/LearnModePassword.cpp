#include "app/LearnModePassword.h"

#include <crypt.h>
#include <cstring>
#include <memory>
#include <optional>

namespace
{

// yescrypt, the strongest method the system's crypt offers by default.
constexpr const char* kHashPrefix = "$y$";

std::optional<QByteArray> Crypt(const QByteArray& phrase, const QByteArray& setting)
{
    // The work area is large and holds intermediate state of the phrase: on the heap, wiped after use.
    auto data = std::make_unique<crypt_data>();
    const char* out = crypt_r(phrase.constData(), setting.constData(), data.get());
    std::optional<QByteArray> result;
    if (out && *out != '*')
        result = QByteArray(out);
    explicit_bzero(data.get(), sizeof(crypt_data));
    return result;
}

std::optional<QByteArray> HashNew(const QByteArray& phrase)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(kHashPrefix, 0, nullptr, 0, setting, sizeof setting))
        return std::nullopt;
    return Crypt(phrase, setting);
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    volatile unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff = diff | (uchar(a[i]) ^ uchar(b[i]));
    return diff == 0;
}

// A hash is longer than any password, so a stored value is never taken for the wrong kind.
bool LooksLikeHash(const QString& value)
{
    return value.size() > CLearnModePassword::kMaxChars && value.startsWith('$') &&
           crypt_checksalt(value.toLatin1().constData()) == CRYPT_SALT_OK;
}

} // namespace

void CLearnModePassword::Clear()
{
    m_kind = Kind::None;
    m_hash.clear();
}

void CLearnModePassword::SetUnreadable()
{
    m_kind = Kind::Unreadable;
    m_hash.clear();
}

bool CLearnModePassword::TakeStored(const QString& value)
{
    if (LooksLikeHash(value)) {
        m_kind = Kind::Hashed;
        m_hash = value.toLatin1();
        return false;
    }
    const auto hash = value.isEmpty() || value.size() > kMaxChars ? std::nullopt : HashNew(value.toUtf8());
    if (!hash) {
        SetUnreadable();
        return false;
    }
    m_kind = Kind::Hashed;
    m_hash = *hash;
    return true;
}

bool CLearnModePassword::Accepts(const QString& typed) const
{
    if (m_kind != Kind::Hashed)
        return m_kind == Kind::None;
    if (typed.size() > kMaxChars)
        return false;
    const auto hash = Crypt(typed.toUtf8(), m_hash);
    return hash && ConstantTimeEqual(*hash, m_hash);
}
