#include "platform/RegistryStore.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class RegistryStore : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString File() const { return dir.filePath("Norv/Quilvane2.ini"); }
};

TEST_F(RegistryStore, ValuesRoundTripByTypeAcrossReopen)
{
    {
        CRegistryKey key(File());
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(key.SetDword("ZoneDelay", 0xFFFFFF06u));
        EXPECT_TRUE(key.SetString("Port", "COM3 = \"x\"; [y]"));
        EXPECT_TRUE(key.SetBinary("Blob", QByteArray("\x00\xff\x10", 3)));
        EXPECT_TRUE(key.SetString("Empty", ""));
        CRegistryKey dongle = key.CreateSubKey("Dongles\\2");
        EXPECT_TRUE(dongle.SetDword("Type", 13));
    }
    CRegistryKey key(File());
    EXPECT_EQ(key.QueryDword("ZoneDelay"), 0xFFFFFF06u);
    EXPECT_EQ(key.QueryString("Port"), QString("COM3 = \"x\"; [y]"));
    EXPECT_EQ(key.QueryBinary("Blob"), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(key.QueryString("Empty"), QString(""));
    EXPECT_EQ(key.QueryType("Empty"), RegType::String);
    EXPECT_EQ(key.CreateSubKey("Dongles\\2").QueryDword("Type"), 13u);
    EXPECT_FALSE(key.CreateSubKey("Dongles\\1").QueryDword("Type").has_value());
    EXPECT_FALSE(key.QueryDword("Type").has_value()) << "a subkey's value is not the parent's";
}

TEST_F(RegistryStore, AValueReadsOnlyAsItsOwnType)
{
    CRegistryKey key(File());
    key.SetDword("Number", 5);
    key.SetString("Text", "5");
    EXPECT_EQ(key.QueryType("Number"), RegType::Dword);
    EXPECT_FALSE(key.QueryString("Number").has_value());
    EXPECT_FALSE(key.QueryDword("Text").has_value());
    EXPECT_FALSE(key.QueryBinary("Text").has_value());
    EXPECT_EQ(key.QueryType("Missing"), RegType::None);
}

TEST_F(RegistryStore, MalformedStoredValuesReadAsAbsent)
{
    {
        QFile file(File());
        QDir().mkpath(QFileInfo(File()).absolutePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nA=dword:zz\nB=dword:123456789\nC=dword:\nD=17\nE=hex:1,02\nF=dword:0000000a\n");
    }
    CRegistryKey key(File());
    for (const char* name : {"A", "B", "C", "D"}) {
        EXPECT_FALSE(key.QueryDword(name).has_value()) << name;
        EXPECT_EQ(key.QueryType(name), RegType::None) << name;
    }
    EXPECT_FALSE(key.QueryBinary("E").has_value());
    EXPECT_EQ(key.QueryDword("F"), 10u);
}

TEST_F(RegistryStore, DeleteValue)
{
    CRegistryKey key(File());
    key.SetDword("X", 1);
    EXPECT_TRUE(key.DeleteValue("X"));
    EXPECT_FALSE(key.QueryDword("X").has_value());
    EXPECT_FALSE(key.DeleteValue("X"));
}

TEST_F(RegistryStore, AFileThatCannotBeWrittenIsNotOpen)
{
    QFile blocker(dir.filePath("Norv"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    CRegistryKey key(File());
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.SetDword("X", 1));
    EXPECT_FALSE(key.QueryDword("X").has_value());
}

TEST(RegistryStoreFile, EnvironmentChoosesTheFile)
{
    qputenv("QVN4_REGISTRY", "/tmp/somewhere/else.ini");
    EXPECT_EQ(CRegistryKey::DefaultFile(), "/tmp/somewhere/else.ini");
    qunsetenv("QVN4_REGISTRY");
    EXPECT_TRUE(CRegistryKey::DefaultFile().endsWith("/Norv/Quilvane2.ini"));
}
