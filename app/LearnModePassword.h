#pragma once
// The Learn Mode password. Only a salted hash is kept; the text typed at the prompt is hashed the same way
// and compared in constant time. A stored value that cannot be read locks Learn Mode rather than opening it.
#include <QByteArray>
#include <QString>

class CLearnModePassword
{
public:
    // The longest password: the prompt takes no more, and a longer stored clear text is refused.
    static constexpr int kMaxChars = 30;

    // No password: Learn Mode needs none.
    void Clear();
    // Takes the stored value: a hash as it is; a clear text of 1 to kMaxChars characters is hashed now.
    // Anything else makes the password unreadable. TRUE when a clear text was hashed, so that the store can
    // be given Hash() in its place.
    bool TakeStored(const QString& value);
    // A stored value that is present but cannot be read.
    void SetUnreadable();

    bool IsRequired() const { return m_kind != Kind::None; }
    // TRUE when Learn Mode may be entered with this text: always without a password, never when the
    // password is unreadable, else when the text hashes to the stored hash.
    bool Accepts(const QString& typed) const;
    // The stored form: the crypt hash string; empty without a usable password.
    QString Hash() const { return QString::fromLatin1(m_hash); }

private:
    enum class Kind { None, Hashed, Unreadable };
    Kind m_kind = Kind::None;
    QByteArray m_hash;
};
