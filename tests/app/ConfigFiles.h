#pragma once
// Whole configuration files built by hand as each format version lays them out, and a configuration on a
// temporary data folder with prompts that answer at once.
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "panels/PanelFiles.h"
#include "platform/Folders.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>

// The fields before the device array; a file of the version writes those it knew.
struct StoredHeader {
    LONG tab = 2;
    qint64 reserved = 0x0000000123456789;
    std::array<COLORREF, kCustomColorCount> colors{0x0000FF};
    LONG panelCx = 240;
    LONG panelCy = 180;
    LONG scaleX = 600;
    LONG scaleY = 1200;
};

// Files up to version 100 begin with the tab itself, which is their version too.
inline void WriteHeader(ButtonFile& f, const StoredHeader& h)
{
    const int v = f.Version();
    f.Dw(DWORD(v));
    if (v > 100)
        f.Dw(DWORD(h.tab));
    if (v >= 227 && v <= 306)
        f.Dw(0xAAAAAAAA).Dw(0xBBBBBBBB);
    if (v >= 337)
        f.Int64(h.reserved);
    else if (v > 315)
        f.Dw(DWORD(h.reserved));
    if (v > 330) {
        for (const COLORREF color : h.colors)
            f.Dw(color);
    }
    if (v > 337)
        f.Dw(DWORD(h.panelCx)).Dw(DWORD(h.panelCy));
    if (v > 330)
        f.Dw(DWORD(h.scaleX)).Dw(DWORD(h.scaleY));
}

// The lists between the devices and the link blocks, all empty but the delay steps, which write writes
// after their count.
inline void WriteMiddle(ButtonFile& f, quint32 delaySteps = 0, const std::function<void()>& writeSteps = {})
{
    const int v = f.Version();
    if (v < 318) {
        f.Count(0);
        if (v > 225)
            f.Count(0);
    }
    if (v > 299)
        f.Count(0);
    if (v > 319) {
        f.Count(delaySteps);
        if (writeSteps)
            writeSteps();
    }
}

// One device "TV" holding one button "Play" (or the label given), whose macro link block write writes (empty by
// default).
inline QByteArray OneDeviceFile(int version, const StoredHeader& h = {},
                                const std::function<void(ButtonFile&)>& writeMacro = {}, quint32 delaySteps = 0,
                                const std::function<void(ButtonFile&)>& writeSteps = {},
                                const QString& label = QStringLiteral("Play"), const StoredLook& look = {})
{
    ButtonFile f(version);
    WriteHeader(f, h);
    f.Count(1);
    const int device = WriteDevice(f, StoredDevice{});
    f.Count(1);
    WriteButton(f, label, device, device, 0, "CUserButton", look);
    if (version < 318)
        f.Count(0); // the device's old key-trigger list
    WriteMiddle(f, delaySteps, [&] {
        if (writeSteps)
            writeSteps(f);
    });
    if (writeMacro)
        writeMacro(f);
    else
        WriteButtonLinks(f);
    WriteDeviceLinkTail(f);
    return f.Data();
}

class ConfigFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_strDataFolder = m_dir.path();
        g_strConfigFile = QStringLiteral("\\Quilvane.cfg");
        g_bNoSave = false;
        g_bLearnMode = 0;
    }
    void TearDown() override { g_bNoSave = false; }

    QString Path(const QString& name) const { return JoinPath(g_strDataFolder, name); }
    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Loads the bytes as the configuration file; the version, or -2 when the load threw.
    int Load(const QByteArray& bytes, const QString& name = QStringLiteral("\\Quilvane.cfg"))
    {
        Write(name, bytes);
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        try {
            return config.LoadConfiguration(file);
        } catch (const CArchiveException&) {
            return -2;
        }
    }

    ButtonFileEnvironment env;
    QTemporaryDir m_dir;
    QStringList journal;
    CFakePrompts prompts{&journal};
    CConfiguration config;
};
