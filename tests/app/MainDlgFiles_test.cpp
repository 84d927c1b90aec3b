// The File and Setup menus' file commands on a real main window and configuration over a temporary data
// folder: the prompts are answered as the user would, and every file is real.
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "drivers/ConstantTables.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include "support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace
{

struct BackupNameCase {
    const char* typed;
    const char* written;
};

class FileCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.realStore = true;
        ASSERT_TRUE(h.Start());
        h.dlg->SetLearnMode(true);
        h.prompts.answer = IDOK;
        h.prompts.answerDialog = [this](QDialog& dialog) { return Answer(dialog); };
    }
    void TearDown() override
    {
        theApp.m_bRestart = false;
        g_strCfgOverride.clear();
    }

    // The file prompts take the next typed path; the shape prompt takes the aspect, or is cancelled at 0.
    int Answer(QDialog& dialog)
    {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            promptFolders.append(QDir(files->directory()).absolutePath());
            proposed.append(files->selectedFiles().value(0));
            if (typed.isEmpty())
                return IDCANCEL;
            files->selectFile(typed.takeFirst());
        } else if (auto* shape = qobject_cast<QInputDialog*>(&dialog)) {
            shapeStart = shape->intValue();
            if (aspect == 0)
                return IDCANCEL;
            shape->setIntValue(aspect);
        }
        dialog.done(IDOK);
        return dialog.result();
    }
    // Chosen from the menu bar, as the user does.
    void Choose(UINT id)
    {
        QAction* item = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>(), id);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }
    QString Data(const QString& name = {}) const { return QDir(g_strDataFolder).absoluteFilePath(name); }
    QByteArray ReadBytes(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteBytes(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString LastBox() const { return h.prompts.boxes.isEmpty() ? QString() : h.prompts.boxes.last().text; }

    CMainDlgHarness h;
    QStringList typed;
    QStringList promptFolders;
    QStringList proposed;
    int aspect = 125;
    int shapeStart = -1;
};

} // namespace

// Proposed in the data folder (not at the root of the file system) under the configuration's name and the
// date of the window's clock; an extension other than exactly "cfg" gets ".cfg" appended.
TEST_F(FileCommands, BackupIsProposedInTheDataFolderUnderADatedNameAndCopiesTheFile)
{
    h.dlg->SetWallClock([] { return QDateTime(QDate(2027, 3, 5), QTime(12, 0)).toSecsSinceEpoch(); });
    const BackupNameCase cases[] = {{"Mine", "Mine.cfg"}, {"Mine.cfg", "Mine.cfg"}, {"Up.CFG", "Up.CFG.cfg"}};
    for (const BackupNameCase& c : cases) {
        SCOPED_TRACE(c.typed);
        typed = {Data(c.typed)};
        Choose(ID_MAKE_BACKUP);
        EXPECT_EQ(promptFolders.last(), Data());
        EXPECT_TRUE(proposed.last().startsWith(Data("Quilvane_270305"))) << proposed.last().toStdString();
        EXPECT_EQ(LastBox(), "Backup completed!");
        const QByteArray written = ReadBytes(Data(c.written));
        EXPECT_EQ(written.left(4), QByteArray::fromHex("53010000"));
        EXPECT_EQ(written, ReadBytes(Data("Quilvane.cfg"))) << "saved first in Learn Mode, then copied";
    }
}

// The copy of the chosen file replaces the configuration file; the configuration in memory must not be saved
// over it at the exit, and the program starts again.
TEST_F(FileCommands, RestoreReplacesTheFileSetsNoSaveAndRestarts)
{
    const QByteArray backup = QByteArray::fromHex("53010000") + QByteArray(200, '\x01');
    WriteBytes(Data("Saved/Old.cfg"), backup);
    typed = {Data("Saved/Old.cfg")};
    h.prompts.answer = IDCANCEL; // the question
    Choose(ID_RESTORE_BACKUP);
    EXPECT_NE(ReadBytes(Data("Quilvane.cfg")), backup);
    EXPECT_FALSE(h.dlg->IsEnded());

    typed = {Data("Saved/Old.cfg")};
    h.prompts.answer = IDOK;
    Choose(ID_RESTORE_BACKUP);
    EXPECT_EQ(h.prompts.boxes.last().text, "Restore completed!\nProgram will now restart...");
    EXPECT_TRUE(g_bNoSave);
    EXPECT_TRUE(theApp.m_bRestart);
    EXPECT_TRUE(h.dlg->IsEnded());
    EXPECT_EQ(ReadBytes(Data("Quilvane.cfg")), backup) << "the exit saved nothing over it";
}

TEST_F(FileCommands, RestoreRefusesAnotherFileType)
{
    WriteBytes(Data("Old.txt"), "339");
    typed = {Data("Old.txt")};
    Choose(ID_RESTORE_BACKUP);
    EXPECT_TRUE(h.journal.contains("beep"));
    EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), "Invalid file type selected!");
    EXPECT_FALSE(h.dlg->IsEnded());
}

// Whatever folder the name field was given, the choice is the file of that name in "\UserConfigs".
TEST_F(FileCommands, ChooseExistingStoresTheNameUnderUserConfigsAndRestarts)
{
    WriteBytes(Data("UserConfigs/Work.cfg"), "339");
    typed = {QDir::temp().absoluteFilePath("elsewhere/Work.cfg")};
    Choose(ID_CONFIG_CHOOSE);
    EXPECT_EQ(promptFolders.last(), Data("UserConfigs"));
    EXPECT_EQ(g_strCfgOverride, "\\UserConfigs\\Work.cfg");
    EXPECT_EQ(LastBox(), "Program must restart for change to take effect.");
    EXPECT_TRUE(theApp.m_bRestart);
    EXPECT_TRUE(h.dlg->IsEnded());
    EXPECT_TRUE(ReadBytes(QString::fromLocal8Bit(qgetenv("QVN4_REGISTRY"))).contains("Work.cfg"))
        << "the exit wrote the choice into the settings";
}

TEST_F(FileCommands, ChooseExistingRefusesAnotherFileType)
{
    typed = {Data("UserConfigs/Work.txt")};
    Choose(ID_CONFIG_CHOOSE);
    EXPECT_TRUE(h.journal.contains("beep"));
    EXPECT_TRUE(g_strCfgOverride.isEmpty());
    EXPECT_FALSE(h.dlg->IsEnded());
}

// The new file holds the devices (a copy) or one new device (empty) on the panel of the chosen shape; the
// choice is stored and the program starts again.
TEST_F(FileCommands, CreateNewWritesTheFileAndRestartsWithIt)
{
    AddButton(*h.dlg->GetCurrentDevice(), "Power");
    for (const UINT id : {ID_CONFIG_NEW_COPY, ID_CONFIG_NEW_EMPTY}) {
        SCOPED_TRACE(id);
        h.dlg->GetWindow()->show();
        typed = {Data("UserConfigs/New.cfg")};
        g_nPanelCx = 200;
        g_nPanelCy = 160;
        Choose(id);
        EXPECT_EQ(shapeStart, id == ID_CONFIG_NEW_COPY ? 125 : 100) << "the current shape, or the default one";
        const QByteArray written = ReadBytes(Data("UserConfigs/New.cfg"));
        ASSERT_GT(written.size(), 96);
        EXPECT_EQ(written.mid(80, 8), QByteArray::fromHex("c8000000a0000000")) << "200 x 160 for aspect 125";
        EXPECT_EQ(written.contains(QByteArray("P\0o\0w\0e\0r", 9)), id == ID_CONFIG_NEW_COPY);
        EXPECT_EQ(g_strCfgOverride, "\\UserConfigs\\New.cfg");
        EXPECT_TRUE(theApp.m_bRestart);
        EXPECT_TRUE(h.dlg->IsEnded());
        theApp.m_bRestart = false;
        QFile::remove(Data("UserConfigs/New.cfg"));
        ASSERT_TRUE(h.Start());
        h.dlg->SetLearnMode(true);
    }
}

// A file that cannot be written is reported by name and nothing restarts; Cancel in the shape prompt writes
// nothing.
TEST_F(FileCommands, CreateNewThatCannotWriteReportsAndDoesNotRestart)
{
    QDir().mkpath(Data("UserConfigs/Taken.cfg")); // a folder of that name
    for (const UINT id : {ID_CONFIG_NEW_COPY, ID_CONFIG_NEW_EMPTY}) {
        SCOPED_TRACE(id);
        typed = {Data("UserConfigs/Taken.cfg")};
        Choose(id);
        EXPECT_EQ(h.prompts.boxes.last().type, MB_OK | MB_ICONSTOP);
        EXPECT_TRUE(LastBox().contains("Taken.cfg")) << LastBox().toStdString();
        EXPECT_TRUE(g_strCfgOverride.isEmpty());
        EXPECT_FALSE(theApp.m_bRestart);
        EXPECT_FALSE(h.dlg->IsEnded());
    }
    aspect = 0;
    typed = {Data("UserConfigs/Later.cfg")};
    Choose(ID_CONFIG_NEW_EMPTY);
    EXPECT_FALSE(QFile::exists(Data("UserConfigs/Later.cfg")));
    EXPECT_FALSE(h.dlg->IsEnded());
}

// Replacing the running configuration's own file: the exit must not save the running one over the new file.
TEST_F(FileCommands, CreateNewOverTheRunningFileIsNotOverwrittenAtTheExit)
{
    g_strConfigFile = "\\UserConfigs\\Den.cfg";
    AddButton(*h.dlg->GetCurrentDevice(), "Power");
    typed = {Data("UserConfigs/Den.cfg")};
    Choose(ID_CONFIG_NEW_EMPTY);
    EXPECT_TRUE(h.dlg->IsEnded());
    const QByteArray written = ReadBytes(Data("UserConfigs/Den.cfg"));
    EXPECT_FALSE(written.contains(QByteArray("P\0o\0w\0e\0r", 9))) << "still the new empty configuration";
    EXPECT_TRUE(written.contains(QByteArray("*\0N\0e\0w", 7)));
}

TEST_F(FileCommands, UseDefaultClearsTheChoiceAndRestarts)
{
    g_strCfgOverride = "\\UserConfigs\\Work.cfg";
    Choose(ID_CONFIG_DEFAULT);
    EXPECT_TRUE(g_strCfgOverride.isEmpty());
    EXPECT_TRUE(theApp.m_bRestart);
    EXPECT_TRUE(h.dlg->IsEnded());
}

// Saved as a set and a template from the File menu, the device comes back from the Setup menu: the set after
// every device, the template after the current one, each as a tab of its own.
TEST_F(FileCommands, DeviceSetAndTemplateRoundTripThroughTheMenus)
{
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    tv->SetName("Den: TV");
    AddButton(*tv, "Power");
    typed = {Data("DeviceSets/Den TV.cfgx")};
    Choose(ID_SAVE_DEVICE_SET);
    EXPECT_TRUE(proposed.last().startsWith(Data("DeviceSets/Den TV"))) << proposed.last().toStdString();
    EXPECT_EQ(LastBox(), "Selected device was saved\nas device set 'Den TV.cfgx'");
    Choose(ID_SAVE_TEMPLATE);
    EXPECT_EQ(LastBox(), "Selected device was saved\nas template 'Den TV'");
    ASSERT_TRUE(QFile::exists(Data("Templates/Den TV.QVN4T")));

    typed = {Data("DeviceSets/Den TV.cfgx")};
    Choose(ID_ADD_DEVICE_SET);
    typed = {Data("Templates/Den TV.QVN4T")};
    Choose(ID_INSERT_BROWSE);
    ASSERT_EQ(h.TabTexts().size(), 3);
    EXPECT_EQ(h.TabTexts().mid(1), (QStringList{"Den: TV", "Den: TV"}));
    EXPECT_EQ(h.dlg->GetSelectedTab(), 1) << "the template's device is selected";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.dlg->GetDevice(i)->GetName(), "Den: TV");
        EXPECT_EQ(h.dlg->GetDevice(i)->GetItemCount(), 1);
    }
    EXPECT_NE(h.dlg->GetDevice(1)->m_aGuid, h.dlg->GetDevice(2)->m_aGuid);
}

// Each stock panel is written to the data folder when missing and comes in as a device of its type, its
// buttons taking their key function's label or icon; a file the user put in its place is read instead.
TEST_F(FileCommands, StockPanelsAreWrittenOnceAndInserted)
{
    ASSERT_TRUE(theApp.LoadTypeCodeTable(CQuilvane2App::kProgramResources));
    const struct {
        UINT command;
        const char* file;
        const char* name;
        const char* type;
        int buttons;
    } cases[] = {
        {ID_INSERT_TV, "Templates/TV.STMP", "TV", "Television", 28},
        {ID_INSERT_VCR, "Templates/VCR.STMP", "VCR", "VCR", 23},
        {ID_INSERT_DVD, "Templates/DVD.STMP", "DVD", "DVD Player", 20},
        {ID_INSERT_SAT, "Templates/SAT.STMP", "SAT", "Satellite", 25},
        {ID_INSERT_DVR, "Templates/DVR.STMP", "DVR", "Video", 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int boxes = int(h.prompts.boxes.size());
        Choose(c.command);
        EXPECT_EQ(int(h.prompts.boxes.size()), boxes) << LastBox().toStdString();
        EXPECT_TRUE(QFile::exists(Data(c.file)));
        CIRDevice* device = h.dlg->GetCurrentDevice();
        EXPECT_EQ(device->GetName(), c.name);
        ASSERT_GE(device->m_nDeviceType, 0);
        EXPECT_EQ(g_pTypeCodeTable.at(device->m_nDeviceType).szLabel, c.type);
        EXPECT_EQ(device->GetItemCount(), c.buttons);
        auto* power = dynamic_cast<CUserButton*>(device->GetItemAt(0));
        ASSERT_TRUE(power);
        EXPECT_EQ(power->GetFunctionKey(), g_iTypeCodePower);
    }

    CIRDevice* den = h.dlg->GetDevice(0);
    den->SetName("Den");
    AddButton(*den, "Power");
    h.dlg->SelectTabOf(den);
    Choose(ID_SAVE_TEMPLATE);
    ASSERT_TRUE(QFile::remove(Data("Templates/TV.STMP")));
    ASSERT_TRUE(QFile::rename(Data("Templates/Den.QVN4T"), Data("Templates/TV.STMP")));
    Choose(ID_INSERT_TV);
    EXPECT_EQ(h.dlg->GetCurrentDevice()->GetName(), "Den");
}

// A stock panel that cannot be written, a set of another version and a damaged template are each reported
// with the file named; nothing is added.
TEST_F(FileCommands, MissingOrUnusableFilesAreReportedByName)
{
    WriteBytes(Data("Templates"), "not a folder");
    Choose(ID_INSERT_DVD);
    EXPECT_EQ(h.prompts.boxes.last().caption, "Insert Device");
    EXPECT_TRUE(LastBox().contains("DVD.STMP")) << LastBox().toStdString();
    QFile::remove(Data("Templates"));

    WriteBytes(Data("DeviceSets/Future.cfgx"), QByteArray::fromHex("54010000") + QByteArray(120, '\0'));
    typed = {Data("DeviceSets/Future.cfgx")};
    Choose(ID_ADD_DEVICE_SET);
    EXPECT_TRUE(LastBox().startsWith("The configuration file is not a supported version or it is corrupted!"));
    EXPECT_TRUE(LastBox().contains("Future.cfgx"));

    WriteBytes(Data("Templates/Cut.QVN4T"), QByteArray::fromHex("53010000ffff"));
    typed = {Data("Templates/Cut.QVN4T")};
    Choose(ID_INSERT_BROWSE);
    EXPECT_TRUE(LastBox().contains("Cut.QVN4T"));
    EXPECT_EQ(h.dlg->GetDeviceCount(), 1);
}

// The device's IR signals go out as a pak and train a device of the same type.
TEST_F(FileCommands, SignalPakRoundTripsThroughTheMenus)
{
    CIRDevice* tv = h.dlg->GetCurrentDevice();
    CUserButton* power = AddButton(*tv, "Power");
    power->m_nFunctionKey = 4;
    power->m_sigCommand.SetData(QByteArray::fromHex("0a14"), 0, 0, 1);
    typed = {Data("SignalPaks/TV.QVN4S")};
    Choose(ID_SAVE_SIGNAL_PAK);
    EXPECT_EQ(LastBox(), "Total IR signals stored: 1");

    h.dlg->OnMessage(WM_COMMAND, ID_DEVICE_INSERT_EMPTY, 0);
    CUserButton* on = AddButton(*h.dlg->GetCurrentDevice(), "On");
    on->m_nFunctionKey = 4;
    typed = {Data("SignalPaks/TV.QVN4S")};
    Choose(ID_LOAD_SIGNAL_PAK);
    EXPECT_EQ(LastBox(), "Total buttons trained: 1");
    EXPECT_FALSE(on->m_sigCommand.IsEmpty(0));
}
