/*
 * Opens the window shape dialog on different aspects, works its shape list, slider and match
 * button, and compares the four visible values with those expected. An aspect is a whole
 * percentage, width times 100 over height, and the same number is the slider's position. The
 * satellite search is passed in as a function, so a lambda can play each answer. The final case
 * starts at the menu command for a new configuration and follows the chosen shape into the written
 * file, resetting the program-wide state it changed.
 */
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/Quilvane2App.h"
#include "editors/WindowShapeDialog.h"
#include "panels/PanelGeometry.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QtEndian>
#include <optional>

namespace
{

// What the dialog shows at one moment. In these cases entries 0, 1 and 2 are the fixed shapes 125,
// 50 and 200, and entry 3 is the custom one. The slider is enabled for entry 3 alone, and the text
// is the slider's value over 100 with two decimals.
struct Shown {
    int entry;
    bool sliderEnabled;
    int slider;
    QString value;
};

Shown Read(CSetAspectDialog& dialog)
{
    const auto* slider = dialog.findChild<QSlider*>(QString::number(CSetAspectDialog::IDC_SLIDER));
    return {dialog.findChild<QComboBox*>(QString::number(CSetAspectDialog::IDC_SHAPES))->currentIndex(),
            slider->isEnabled(), slider->value(),
            dialog.findChild<QLineEdit*>(QString::number(CSetAspectDialog::IDC_VALUE))->text()};
}

QString Status(CSetAspectDialog& dialog)
{
    return dialog.findChild<QLabel*>(QString::number(CSetAspectDialog::IDC_STATUS))->text();
}

// Compares field by field because Shown has no comparison of its own; a failure then names the
// field that differs.
void ExpectShown(CSetAspectDialog& dialog, const Shown& expected)
{
    const Shown shown = Read(dialog);
    EXPECT_EQ(shown.entry, expected.entry);
    EXPECT_EQ(shown.sliderEnabled, expected.sliderEnabled);
    EXPECT_EQ(shown.slider, expected.slider);
    EXPECT_EQ(shown.value, expected.value);
}

TEST(SetAspect, OpensOnTheShapeOfTheAspect)
{
    struct Case {
        int aspect;
        Shown shown;
    };
    // An aspect of 0 opens on the default 125. 137 and 105 fit none of the fixed shapes and so
    // select the custom entry; 105 also checks that the zero in "1.05" is kept.
    const Case cases[] = {
        {0, {0, false, 125, "1.25"}},   {125, {0, false, 125, "1.25"}}, {50, {1, false, 50, "0.50"}},
        {200, {2, false, 200, "2.00"}}, {137, {3, true, 137, "1.37"}},  {105, {3, true, 105, "1.05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        CSetAspectDialog dialog(c.aspect, nullptr);
        dialog.show();
        EXPECT_EQ(Status(dialog), "Select shape from drop list or click Match Satellite");
        ExpectShown(dialog, c.shown);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(IDOK)), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), IDOK);
        // OK hands back the slider's value, so a dialog opened with 0 returns 125 and not the 0 it
        // was given.
        EXPECT_EQ(dialog.GetAspectPercent(), c.shown.slider);
    }
}

TEST(SetAspect, ChoosingAShapeSetsTheSliderAndCancelKeepsTheAspect)
{
    CSetAspectDialog dialog(137, nullptr);
    dialog.show();
    auto* shapes = dialog.findChild<QComboBox*>(QString::number(CSetAspectDialog::IDC_SHAPES));
    // setCurrentIndex does not emit activated(), which Qt keeps for choices made by the user, so
    // the signal is sent by hand for the dialog to react.
    const auto choose = [shapes](int entry) {
        shapes->setCurrentIndex(entry);
        emit shapes->activated(entry);
    };
    choose(2);
    ExpectShown(dialog, {2, false, 200, "2.00"});
    choose(3);
    EXPECT_TRUE(Read(dialog).sliderEnabled);
    EXPECT_EQ(Read(dialog).slider, 200) << "Custom keeps the value";
    dialog.findChild<QSlider*>(QString::number(CSetAspectDialog::IDC_SLIDER))->setValue(88);
    EXPECT_EQ(Read(dialog).value, "0.88");
    dialog.reject();
    // The slider stood at 88 when the dialog was rejected; the getter still gives the 137 it was
    // opened with.
    EXPECT_EQ(dialog.GetAspectPercent(), 137);
}

// "Match Satellite" takes the first satellite's width x 100 / height. A satellite that tells no height is no
// shape: it reads "Satellite not found!" as when none answers, and the shown shape stays.
TEST(SetAspect, MatchSatelliteTakesTheFirstSatellitesShape)
{
    struct Case {
        const char* name;
        std::optional<SatelliteShape> found;
        QString status;
        Shown shown;
    };
    // All cases start at 50, the second fixed shape, so a failed match must leave exactly that.
    // 1920 x 100 / 1080 is 177.7 and is cut to 177, which becomes a custom shape. 500 x 100 / 400
    // is 125 and selects the default entry instead. A height of 0 cannot be divided by, so it
    // counts as not found.
    const Case cases[] = {
        {"none answers", std::nullopt, "Satellite not found!", {1, false, 50, "0.50"}},
        {"no height", SatelliteShape{1024, 0, "Den"}, "Satellite not found!", {1, false, 50, "0.50"}},
        {"wide", SatelliteShape{1920, 1080, "Den"}, "Aspect set to match Satellite 'Den'", {3, true, 177, "1.77"}},
        {"default shape",
         SatelliteShape{500, 400, "Hall"},
         "Aspect set to match Satellite 'Hall'",
         {0, false, 125, "1.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int searches = 0;
        // The result is filled in only when a satellite is found; the return value tells the
        // dialog whether to read it.
        CSetAspectDialog dialog(50, [&](SatelliteShape* first) {
            ++searches;
            if (c.found)
                *first = *c.found;
            return c.found.has_value();
        });
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(CSetAspectDialog::IDC_MATCH)), Qt::LeftButton);
        // One click makes one search, also when nothing answers.
        EXPECT_EQ(searches, 1);
        EXPECT_EQ(Status(dialog), c.status);
        ExpectShown(dialog, c.shown);
        dialog.accept();
        EXPECT_EQ(dialog.GetAspectPercent(), c.shown.slider);
    }
}

// From the desktop: File > New Configuration asks the new file's window shape in this dialog; the file is
// written with the chosen shape and the program restarts with it.
TEST(SetAspect, NewConfigurationAsksTheShapeHere)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    h.dlg->SetLearnMode(true);
    RegisterSetAspect(nullptr);
    const QString path = QDir(g_strDataFolder).absoluteFilePath("UserConfigs/Wide.cfg");
    int shapeStart = -1;
    // Answers whatever dialogs the command opens. The file dialog gets the path and falls through
    // to the accept at the end; the shape dialog is worked by hand and returns its own result;
    // anything else is accepted.
    h.prompts.answerDialog = [&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            files->selectFile(path);
        } else if (auto* shape = dynamic_cast<CSetAspectDialog*>(&dialog)) {
            shape->show();
            // Read before a shape is chosen, to catch the value the dialog opened with. It stays
            // -1, and the later check fails, if the command never asks for a shape.
            shapeStart = Read(*shape).slider;
            auto* shapes = shape->findChild<QComboBox*>(QString::number(CSetAspectDialog::IDC_SHAPES));
            shapes->setCurrentIndex(2);
            emit shapes->activated(2);
            QTest::mouseClick(shape->findChild<QPushButton*>(QString::number(IDOK)), Qt::LeftButton);
            return shape->result();
        }
        dialog.done(IDOK);
        return dialog.result();
    };
    QAction* item = FindCommand(h.dlg->GetWindow()->findChild<QMenuBar*>("500"), ID_CONFIG_NEW_EMPTY);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // Takes back the program-wide registration made at the start of this test.
    RegisterPanelAspectDialog(nullptr);

    EXPECT_EQ(shapeStart, CSetAspectDialog::kDefaultAspect) << "a new empty file starts at the default shape";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Guards the two reads below, which take the window's width and height as little-endian 32-bit
    // numbers at offsets 80 and 84.
    ASSERT_GT(written.size(), 96);
    const int cx = qFromLittleEndian<qint32>(written.constData() + 80);
    const int cy = qFromLittleEndian<qint32>(written.constData() + 84);
    // Keeps the division on the next line from dividing by zero if the height was not written.
    ASSERT_GT(cy, 0);
    EXPECT_EQ(cx * 100 / cy, 200) << cx << " x " << cy;
    EXPECT_TRUE(theApp.m_bRestart);
    EXPECT_TRUE(h.dlg->IsEnded());
    // The restart flag and the configuration override are globals that the command leaves set.
    // They are reset so that later tests in this process do not start from them.
    theApp.m_bRestart = false;
    g_strCfgOverride.clear();
}

} // namespace
