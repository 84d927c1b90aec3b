/*
 * Checks the Learn Mode password by itself and then as a setting in the program's store.
 * TakeStored accepts either clear text, which it hashes, or a finished hash, and its result tells
 * which: true means that the caller has something new to write back. The fixture runs the load
 * against a temporary ini file, so the tests can compare what was in the file, what the program
 * made of it and what it left there.
 */
#include "app/LearnModePassword.h"
#include "app/Quilvane2App.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LearnModePassword, AHashAcceptsTheRightTextOnly)
{
    CLearnModePassword password;
    EXPECT_FALSE(password.IsRequired());
    // Without a password Accepts takes whatever it is given, so a caller need not ask IsRequired
    // first.
    EXPECT_TRUE(password.Accepts("anything")) << "no password, no question";

    ASSERT_TRUE(password.TakeStored("Open Sesame"));
    EXPECT_TRUE(password.IsRequired());
    EXPECT_TRUE(password.Hash().startsWith("$y$"));
    EXPECT_FALSE(password.Hash().contains("Open Sesame"));
    EXPECT_TRUE(password.Accepts("Open Sesame"));
    for (const char* wrong : {"open sesame", "Open Sesame ", "Open Sesam", "", "Open Sesame\n"})
        EXPECT_FALSE(password.Accepts(wrong)) << '"' << wrong << '"';

    CLearnModePassword again;
    // False here does not mean refusal: nothing needed hashing, so there is nothing to write back.
    EXPECT_FALSE(again.TakeStored(password.Hash())) << "a hash is taken as it is";
    EXPECT_EQ(again.Hash(), password.Hash());
    EXPECT_TRUE(again.Accepts("Open Sesame"));

    CLearnModePassword other;
    other.TakeStored("Open Sesame");
    // The same text hashed twice gives different strings, so hashes cannot be compared to see
    // whether two passwords match; Accepts has to do it.
    EXPECT_NE(other.Hash(), password.Hash()) << "every hash has its own salt";
}

TEST(LearnModePassword, OneLengthLimitForStoreAndPrompt)
{
    const QString longest(CLearnModePassword::kMaxChars, 'p');
    CLearnModePassword password;
    ASSERT_TRUE(password.TakeStored(longest));
    EXPECT_TRUE(password.Accepts(longest));
    EXPECT_FALSE(password.Accepts(longest + 'p'));

    CLearnModePassword tooLong;
    EXPECT_FALSE(tooLong.TakeStored(longest + 'p'));
    // False has a second meaning here: the text was too long. The object must then require a
    // password that no text satisfies, since falling back to "no password" would open Learn Mode.
    EXPECT_TRUE(tooLong.IsRequired()) << "a password that cannot be read locks Learn Mode";
    EXPECT_FALSE(tooLong.Accepts(longest + 'p'));
    EXPECT_FALSE(tooLong.Accepts(longest));
    EXPECT_FALSE(tooLong.Accepts(""));
}

TEST(LearnModePassword, StoredValuesThatAreNoUsableHashLockLearnMode)
{
    // One value has the right prefix but no valid hash behind it, one has another scheme's prefix,
    // and one is 45 characters without a prefix. The value itself must not open the lock either,
    // which shows that it was not taken as clear text.
    for (const QString& stored : {QStringLiteral("$y$not-a-hash-at-all-but-long-enough-to-be-one"),
                                  QStringLiteral("$1$saltsalt$weakMD5hashesAreNotTakenForHashes"), QString(45, 'x')}) {
        CLearnModePassword password;
        password.TakeStored(stored);
        EXPECT_TRUE(password.IsRequired()) << stored.toStdString();
        EXPECT_FALSE(password.Accepts(stored)) << stored.toStdString();
    }
}

class PasswordSetting : public ::testing::Test
{
protected:
    // The variable has to be set before the application object opens its registry key, and it is
    // removed afterwards so that later tests do not use this directory.
    void SetUp() override { qputenv("QVN4_REGISTRY", File().toUtf8()); }
    void TearDown() override { qunsetenv("QVN4_REGISTRY"); }
    QString File() const { return m_dir.filePath("Quilvane2.ini"); }

    // One program start as far as the settings go: open, load, close. The password is returned by
    // value, so it outlives the local application object.
    CLearnModePassword LoadedPassword()
    {
        CQuilvane2App app;
        EXPECT_TRUE(app.OpenRegistryKey());
        app.LoadSettings();
        app.CloseRegistryKey();
        return app.m_learnModePassword;
    }

    QTemporaryDir m_dir;
};

TEST_F(PasswordSetting, AClearValueIsTakenOnceAndReplacedByItsHash)
{
    CRegistryKey(File()).SetString("LearnModePassword", "hunter2");
    const CLearnModePassword first = LoadedPassword();
    EXPECT_TRUE(first.Accepts("hunter2"));
    EXPECT_FALSE(first.Accepts("hunter3"));

    // The store is read again through a new key, to see what the load wrote and not what the
    // application holds in memory.
    const auto stored = CRegistryKey(File()).QueryString("LearnModePassword");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, first.Hash());
    QFile file(File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("hunter2")) << "the clear text is gone from the store";

    const CLearnModePassword second = LoadedPassword();
    EXPECT_EQ(second.Hash(), first.Hash()) << "the next start takes the hash as it is";
    EXPECT_TRUE(second.Accepts("hunter2"));
}

TEST_F(PasswordSetting, WhatTheStoreHoldsDecidesWhetherLearnModeIsOpen)
{
    struct Case {
        const char* what;
        const char* ini; // the value's line in the store, or none
        bool required;
        const char* opensWith; // the text Learn Mode then takes, or none
    };
    for (const Case& c :
         {Case{"no value", nullptr, false, nullptr}, Case{"an empty value", "sz:", false, nullptr},
          Case{"a value of 40 characters", "sz:0123456789012345678901234567890123456789", true, nullptr},
          Case{"a value of another type", "dword:00000001", true, nullptr},
          Case{"a value written by hand, without a type", "secret", true, "secret"}}) {
        QFile file(File());
        // Opening with WriteOnly empties the file, so nothing that an earlier case or its load
        // left there carries over.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n");
        if (c.ini)
            file.write(QByteArray("LearnModePassword=") + c.ini + '\n');
        file.close();
        const CLearnModePassword password = LoadedPassword();
        EXPECT_EQ(password.IsRequired(), c.required) << c.what;
        if (c.opensWith) {
            EXPECT_TRUE(password.Accepts(c.opensWith)) << c.what;
            EXPECT_FALSE(password.Accepts(QString(c.opensWith) + 'x')) << c.what;
        } else if (c.required) {
            // The part after the last colon is the bare value, such as "00000001" from
            // "dword:00000001". It must not open the lock.
            EXPECT_FALSE(password.Accepts(QString::fromLatin1(c.ini).section(':', -1))) << c.what;
        }
    }
}
