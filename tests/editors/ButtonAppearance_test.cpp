// The appearance editors in the running program: the "Button Appearance" sheet ("Text", "Icon", "Color") that
// changes the button while it runs and is undone by Cancel, its icon list, and the "ButtonGroup Appearance"
// dialog.
#include "GeometryPrinters.h"
#include "MainDlgHarness.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/ConstantTables.h"
#include "editors/ButtonAppearance.h"
#include "editors/DevicePropTabs.h"
#include "editors/GroupLabelDialog.h"
#include "editors/IconListCtrl.h"
#include "editors/LabelIconPage.h"
#include "editors/LabelTextPage.h"
#include "editors/TabbedPropSheet.h"
#include "fakes/FakeButtonHost.h"
#include "panels/ButtonCommands.h"
#include "panels/ButtonFonts.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"
#include "platform/WindowMessages.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

namespace
{

// Eight icons, the last three offered by the icon list (Play, Eject, Stop), and the key functions Play and
// Eject.

class IconTables
{
public:
    IconTables()
    {
        ParseIconMap(&g_pResIconMap, &g_nResIconCount,
                     "<ol id=\"ResIconMap\"><li>Resource Name, Type Code</li>"
                     "<li>IDI_AAMAINICON, 0</li><li>IDI_CLICK_DELAY, 0</li><li>IDI_CLOCK1, 0</li>"
                     "<li>IDI_CLOCK2, 0</li><li>IDI_DOT, 0</li>"
                     "<li>IDI_PLAY, 1</li><li>IDI_EJECT, 2</li><li>IDI_STOP, 3</li></ol>");
        ParseTypeCodeTable("<ol id=\"TypeCodeTable\"><li>Label, Flgs, UEI Code</li>"
                           "<li>TV, 0x11, 1</li><li>Play, 0x12, 20</li><li>Eject, 0x02, 0</li><li>Stop, 0x00, 0</li>"
                           "</ol>");
    }
    ~IconTables()
    {
        ParseIconMap(&g_pResIconMap, &g_nResIconCount, {});
        ParseTypeCodeTable({});
    }
};
constexpr int kPlay = 1;  // key function row, also its icon's row
constexpr int kEject = 2; // the same
constexpr int kPlayImage = 5;
constexpr int kEjectImage = 6;

template <typename T> T* Control(QWidget& page, UINT id)
{
    T* control = page.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

void Click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ClickAt(CIconListCtrl* list, QPoint at)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

QPoint ItemCentre(CIconListCtrl* list, int item)
{
    return list->visualItemRect(list->item(item)).center();
}

// Everything the sheet may change, one entry per property.
QStringList Look(CUserButton* button)
{
    QStringList look;
    look << "label " + button->m_strLabel << "text size " + QString::number(button->m_nTextSize)
         << "flags " + QString::number(button->GetFlags()) << "icon " + QString::number(button->m_nIcon)
         << "icon size " + QString::number(button->m_nIconSize)
         << "function " + QString::number(button->m_nFunctionKey);
    for (const DWORD selector : {CLRSEL_FILL, CLRSEL_TEXT}) {
        COLORREF color = 0;
        look << QStringLiteral("colour %1 ").arg(selector) +
                    (button->GetColor(selector, &color) == 1 ? QString::number(color, 16) : QStringLiteral("-"));
    }
    return look;
}

// The colour chooser picks this colour.
constexpr COLORREF kChosen = 0x332211;

bool AnswerChooser(QDialog& dialog)
{
    auto* chooser = dynamic_cast<QColorDialog*>(&dialog);
    if (!chooser)
        return false;
    chooser->setCurrentColor(QColor(0x11, 0x22, 0x33));
    chooser->accept();
    return true;
}

// The two label editors: a button's Text page and a group's dialog.
struct LabelEditor {
    const char* name;
    int limit;
    bool group;
};
const LabelEditor kLabelEditors[] = {{"button", CTabPropButtonLabelText::kMaxLabelChars, false},
                                     {"group", CTabLabel::kMaxLabelChars, true}};

// Learn Mode on the current device with the button "Power" and the group "Vol" (Up) on its panel; the appearance
// editors registered.
class AppearanceInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppearanceEditors();
        h.realStore = true;
        ASSERT_TRUE(h.Start());
        device = h.dlg->GetCurrentDevice();
        ASSERT_TRUE(device);
        button = AddButton(*device, "Power");
        button->SetLayoutRect(RECT{20, 20, 140, 80});
        group = AddGroup(*device, new CButtonGroup, "Vol", RECT{150, 130, 250, 200}, {"Up"});
        h.dlg->SelectTab(0);
        h.dlg->SetLearnMode(true);
        ASSERT_TRUE(WaitFor([this] { return device->GetPanel() != nullptr && button->GetView() && group->GetView(); }));
    }
    void TearDown() override
    {
        h.dlg->SetLearnMode(false);
        SetAppearanceEditors({});
    }

    // The button's appearance command with play as the user on the sheet shown at that tab, then OK or Cancel;
    // the colour chooser answers kChosen while chooserAnswers, else it is closed without a choice.
    void Edit(int tab, const std::function<void(CTabbedPropSheet&, QWidget& page)>& play, UINT end = IDOK)
    {
        h.prompts.answerDialog = [&](QDialog& dialog) {
            if (dynamic_cast<QColorDialog*>(&dialog))
                return chooserAnswers && AnswerChooser(dialog) ? IDOK : IDCANCEL;
            auto* sheet = dynamic_cast<CTabbedPropSheet*>(&dialog);
            EXPECT_NE(sheet, nullptr);
            if (!sheet)
                return IDCANCEL;
            sheet->show();
            sheet->findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB))->setCurrentIndex(tab);
            play(*sheet, *sheet->GetCurrentPage());
            sheet->OnCommand(end, 0);
            return sheet->result();
        };
        // The property sheet's "Appearance" page runs this command too.
        button->DoCommand(ID_EDIT_APPEARANCE, 0);
    }

    // The label as the editor's object has it.
    QString Label(const LabelEditor& e) const { return e.group ? group->m_strLabel : button->m_strLabel; }
    // Runs the label's editor from its object's command with play as the user on its label edit, then Cancel.
    void EditLabel(const LabelEditor& e, const std::function<void(QWidget* edit)>& play)
    {
        h.prompts.answerDialog = [&](QDialog& dialog) {
            dialog.show();
            if (e.group)
                play(Control<QLineEdit>(dialog, CTabLabel::IDC_LABEL));
            else
                play(Control<QPlainTextEdit>(*static_cast<CTabbedPropSheet&>(dialog).GetCurrentPage(),
                                             CTabPropButtonLabelText::IDC_LABEL));
            return int(IDCANCEL);
        };
        if (e.group)
            group->RunAppearance();
        else
            button->DoCommand(ID_EDIT_APPEARANCE, 0);
    }

    CScopedDongleSlots dongles;
    IconTables tables;
    CMainDlgHarness h;
    CIRDevice* device = nullptr;
    CUserButton* button = nullptr;
    CButtonGroup* group = nullptr;
    bool chooserAnswers = true;
};

} // namespace

// The sheet's caption, anchor side and pages in order.
TEST_F(AppearanceInProgram, TheSheetHasTheTextIconAndColorPages)
{
    QStringList tabs;
    QString caption;
    Edit(0, [&](CTabbedPropSheet& sheet, QWidget&) {
        caption = sheet.windowTitle();
        for (int i = 0; i < 3; ++i)
            tabs << QString::number(sheet.GetTabPage(i)->GetTemplateId());
    });
    EXPECT_EQ(caption, "Button Appearance");
    EXPECT_EQ(tabs, QStringList({"157", "158", "163"}));
}

// Every keystroke in the label edit relabels the button on its panel.
TEST_F(AppearanceInProgram, EachKeystrokeRelabelsTheButtonOnItsPanel)
{
    QStringList labels;
    int repaintedChanges = 0;
    Edit(0, [&](CTabbedPropSheet&, QWidget& page) {
        auto* edit = Control<QPlainTextEdit>(page, CTabPropButtonLabelText::IDC_LABEL);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const char key : QByteArray("TV1")) {
            const QImage before = button->GetView()->grab().toImage();
            QTest::keyClick(edit, key);
            labels << button->m_strLabel;
            repaintedChanges += button->GetView()->grab().toImage() != before;
        }
    });
    EXPECT_EQ(labels, QStringList({"T", "TV", "TV1"}));
    EXPECT_EQ(repaintedChanges, 3) << "the panel shows every new label";
    EXPECT_EQ(button->m_strLabel, "TV1") << "OK keeps it";
}

// Cancel puts back label, text size, flags, icon, icon size, function key and both colours, which all changed
// on the button while the sheet ran.
TEST_F(AppearanceInProgram, CancelPutsBackEverythingThePagesChanged)
{
    const COLORREF ownText = 0x0000ff;
    button->SetColor(CLRSEL_TEXT, &ownText);
    const QStringList before = Look(button);
    QStringList during;
    Edit(
        0,
        [&](CTabbedPropSheet& sheet, QWidget& text) {
            Control<QComboBox>(text, CTabPropButtonLabelText::IDC_FUNCTION)
                ->setCurrentIndex(Control<QComboBox>(text, CTabPropButtonLabelText::IDC_FUNCTION)->findData(kEject));
            Control<QPlainTextEdit>(text, CTabPropButtonLabelText::IDC_LABEL)->setPlainText("Other");
            Click(Control<QRadioButton>(text, CTabPropButtonLabelText::IDC_CUSTOM));
            Control<QSlider>(text, CTabPropButtonLabelText::IDC_TEXT_SIZE)->setValue(7);
            Click(Control<QCheckBox>(text, CTabPropButtonLabelText::IDC_NO_TEXT));
            auto* tabs = sheet.findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB));
            tabs->setCurrentIndex(1);
            QWidget& icon = *sheet.GetCurrentPage();
            auto* list = Control<CIconListCtrl>(icon, CTabPropButtonLabelIcon::IDC_ICONS);
            ClickAt(list, ItemCentre(list, 0));
            Click(Control<QRadioButton>(icon, CTabPropButtonLabelIcon::IDC_CUSTOM));
            Control<QSlider>(icon, CTabPropButtonLabelIcon::IDC_ICON_SIZE)->setValue(-2);
            tabs->setCurrentIndex(2);
            QWidget& color = *sheet.GetCurrentPage();
            Click(Control<QPushButton>(color, CTabPropButtonLabelColor::kSetIds[0]));
            Click(Control<QPushButton>(color, CTabPropButtonLabelColor::kClearIds[1]));
            during = Look(button);
        },
        IDCANCEL);
    ASSERT_EQ(during.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_NE(during[i], before[i]) << "the sheet changes it at once";
    EXPECT_EQ(during.mid(3), QStringList({"icon 5", "icon size 2", "function 2", "colour 1 332211", "colour 2 -"}));
    EXPECT_EQ(Look(button), before);
}

// The Color page: Set takes the chooser's colour onto the button and shows the swatch, a chooser closed without a
// choice changes nothing, Clear goes back to the inherited colour and hides the swatch.
TEST_F(AppearanceInProgram, TheColorPageSetsAndClearsTheButtonsColours)
{
    struct Step {
        const char* name;
        UINT control;
        bool choose; // the chooser's answer
        const char* look;
        bool fillSwatch;
        bool textSwatch;
    };
    const Step steps[] = {
        {"set fill", CTabPropButtonLabelColor::kSetIds[0], true, "colour 1 332211|colour 2 -", true, false},
        {"chooser closed", CTabPropButtonLabelColor::kSetIds[1], false, "colour 1 332211|colour 2 -", true, false},
        {"set text", CTabPropButtonLabelColor::kSetIds[1], true, "colour 1 332211|colour 2 332211", true, true},
        {"clear fill", CTabPropButtonLabelColor::kClearIds[0], true, "colour 1 -|colour 2 332211", false, true},
    };
    Edit(2, [&](CTabbedPropSheet&, QWidget& page) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            chooserAnswers = s.choose;
            Click(Control<QWidget>(page, s.control));
            EXPECT_EQ(Look(button).mid(6).join('|'), s.look);
            EXPECT_EQ(Control<QWidget>(page, CTabPropButtonLabelColor::kSwatchIds[0])->isVisible(), s.fillSwatch);
            EXPECT_EQ(Control<QWidget>(page, CTabPropButtonLabelColor::kSwatchIds[1])->isVisible(), s.textSwatch);
            EXPECT_EQ(Control<QWidget>(page, CTabPropButtonLabelColor::kClearIds[0])->isEnabled(), s.fillSwatch);
        }
    });
    EXPECT_EQ(Look(button).mid(6).join('|'), "colour 1 -|colour 2 332211") << "OK keeps them";
}

// A key function chosen from the list brings its label and icon in place of the old function's; the label
// edit and the icon list show them.
TEST_F(AppearanceInProgram, ChoosingAFunctionTakesItsLabelAndIcon)
{
    button->UpdateLabelLayout(QString(), -1, 1);
    button->SetFunctionKey(kEject);
    ASSERT_EQ(button->m_strLabel, "Eject");
    ASSERT_EQ(button->m_nIcon, kEjectImage);
    QString shown;
    int selected = -1;
    Edit(0, [&](CTabbedPropSheet& sheet, QWidget& text) {
        auto* functions = Control<QComboBox>(text, CTabPropButtonLabelText::IDC_FUNCTION);
        QStringList rows;
        for (int i = 0; i < functions->count(); ++i)
            rows << functions->itemText(i);
        EXPECT_EQ(rows, QStringList({"--- NOT DEFINED ---", "Eject", "Play"})) << "the key functions, sorted";
        EXPECT_EQ(functions->currentText(), "Eject");
        functions->setCurrentIndex(functions->findData(kPlay));
        shown = Control<QPlainTextEdit>(text, CTabPropButtonLabelText::IDC_LABEL)->toPlainText();
        sheet.findChild<QTabBar*>(QString::number(CTabbedPropSheet::IDC_TAB))->setCurrentIndex(1);
        auto* list = Control<CIconListCtrl>(*sheet.GetCurrentPage(), CTabPropButtonLabelIcon::IDC_ICONS);
        selected = list->selectedItems().isEmpty() ? -1 : list->row(list->selectedItems().first());
    });
    EXPECT_EQ(shown, "Play");
    EXPECT_EQ(selected, kPlayImage - CIconListCtrl::kFirstImage);
    EXPECT_EQ(button->m_strLabel, "Play");
    EXPECT_EQ(button->m_nIcon, kPlayImage);
    EXPECT_EQ(button->m_nFunctionKey, kPlay);
}

// The icon page: the list offers the images from 5 on; "No Icon" disables the size controls and an icon enables
// them again; a click on empty space keeps the icon; "Custom" moves with the slider.
TEST_F(AppearanceInProgram, TheIconPageFollowsTheIconAndItsSize)
{
    struct Step {
        const char* name;
        std::function<void(QWidget& page, CIconListCtrl* list)> act;
        int icon;           // the button's icon code afterwards
        int iconSize;       // its size setting
        int selectedItem;   // -1 none
        bool sizeControls;  // No Icon and the radios enabled
        bool slider;        // the slider enabled
        int sliderPosition; // minus the size index shown
    };
    const Step steps[] = {
        {"an icon", [](QWidget&, CIconListCtrl* list) { ClickAt(list, ItemCentre(list, 1)); }, kEjectImage, -1, 1, true,
         false, -1},
        {"empty space below the icons",
         [](QWidget&, CIconListCtrl* list) { ClickAt(list, QPoint(4, list->viewport()->height() - 4)); }, kEjectImage,
         -1, 1, true, false, -1},
        {"custom size",
         [](QWidget& page, CIconListCtrl*) {
             Click(Control<QRadioButton>(page, CTabPropButtonLabelIcon::IDC_CUSTOM));
             Control<QSlider>(page, CTabPropButtonLabelIcon::IDC_ICON_SIZE)->setValue(-4);
         },
         kEjectImage, 4, 1, true, true, -4},
        {"no icon",
         [](QWidget& page, CIconListCtrl*) { Click(Control<QPushButton>(page, CTabPropButtonLabelIcon::IDC_NO_ICON)); },
         -1, 4, -1, false, false, -4},
        {"an icon again", [](QWidget&, CIconListCtrl* list) { ClickAt(list, ItemCentre(list, 0)); }, kPlayImage, 4, 0,
         true, true, -4},
        {"best fit",
         [](QWidget& page, CIconListCtrl*) {
             Click(Control<QRadioButton>(page, CTabPropButtonLabelIcon::IDC_BEST_FIT));
         },
         kPlayImage, -1, 0, true, false, -1},
    };
    Edit(1, [&](CTabbedPropSheet&, QWidget& page) {
        auto* list = Control<CIconListCtrl>(page, CTabPropButtonLabelIcon::IDC_ICONS);
        ASSERT_EQ(list->count(), 3) << "images 5 to 7";
        EXPECT_TRUE(list->selectedItems().isEmpty());
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            s.act(page, list);
            EXPECT_EQ(button->m_nIcon, s.icon);
            EXPECT_EQ(button->m_nIconSize, s.icon == -1 ? button->m_nIconSize : s.iconSize);
            const QList<QListWidgetItem*> selected = list->selectedItems();
            EXPECT_EQ(selected.isEmpty() ? -1 : list->row(selected.first()), s.selectedItem);
            // The selected icon, and only it, is framed in black.
            const QImage drawn = list->viewport()->grab().toImage();
            for (int item = 0; item < list->count(); ++item) {
                const QPoint corner = list->visualItemRect(list->item(item)).topLeft();
                EXPECT_EQ(drawn.pixelColor(corner) == Qt::black, item == s.selectedItem) << "item " << item;
            }
            for (const UINT id : {CTabPropButtonLabelIcon::IDC_NO_ICON, CTabPropButtonLabelIcon::IDC_BEST_FIT,
                                  CTabPropButtonLabelIcon::IDC_CUSTOM})
                EXPECT_EQ(Control<QWidget>(page, id)->isEnabled(), s.sizeControls) << id;
            auto* slider = Control<QSlider>(page, CTabPropButtonLabelIcon::IDC_ICON_SIZE);
            EXPECT_EQ(slider->isEnabled(), s.slider);
            if (s.sliderPosition != -1 || s.slider)
                EXPECT_EQ(slider->value(), s.sliderPosition);
            else
                EXPECT_EQ(slider->value(), -button->m_nIconSizeUsed) << "best fit shows the size in use";
        }
    });
}

// A best-fit button shows the text size in use on the disabled slider; "Custom" starts from it.
TEST_F(AppearanceInProgram, BestFitShowsTheSizeInUseOnADisabledSlider)
{
    ASSERT_TRUE(g_pButtonFonts);
    button->UpdateLabelLayout("Power", -1, 1);
    const int inUse = button->GetTextSize(1);
    ASSERT_GT(inUse, 0);
    int position = -1;
    bool enabled = true;
    bool radioBestFit = false;
    Edit(0, [&](CTabbedPropSheet&, QWidget& page) {
        auto* slider = Control<QSlider>(page, CTabPropButtonLabelText::IDC_TEXT_SIZE);
        position = slider->value();
        enabled = slider->isEnabled();
        radioBestFit = Control<QRadioButton>(page, CTabPropButtonLabelText::IDC_BEST_FIT)->isChecked();
        Click(Control<QRadioButton>(page, CTabPropButtonLabelText::IDC_CUSTOM));
        EXPECT_TRUE(slider->isEnabled());
    });
    EXPECT_EQ(position, inUse);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(radioBestFit);
    EXPECT_EQ(button->m_nTextSize, inUse) << "Custom takes the size in use";
}

// A label over the limit is refused with the standard message and the object keeps its label; at the limit it
// is taken.
TEST_F(AppearanceInProgram, LabelsOverTheLimitAreRefused)
{
    // Put in past the edit's own limit, as a label kept from before would be.
    const auto put = [](QWidget* edit, const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(edit)) {
            line->setMaxLength(text.size());
            line->setText(text);
        } else {
            static_cast<QPlainTextEdit*>(edit)->setPlainText(text);
        }
    };
    for (const LabelEditor& e : kLabelEditors) {
        SCOPED_TRACE(e.name);
        QStringList seen;
        h.prompts.boxes.clear();
        EditLabel(e, [&](QWidget* edit) {
            put(edit, QString(e.limit, u'a'));
            seen << Label(e);
            put(edit, QString(e.limit + 1, u'b'));
            seen << Label(e);
        });
        EXPECT_EQ(seen, QStringList({QString(e.limit, u'a'), QString(e.limit, u'a')}));
        ASSERT_EQ(h.prompts.boxes.size(), 1);
        EXPECT_EQ(h.prompts.boxes[0].text, QStringLiteral("Please enter no more than %1 characters.").arg(e.limit));
    }
}

// Typing and pasting stop at the label's limit, as the Windows edits do, so no message interrupts the typing;
// a paste that does not fit is cut to the room left.
TEST_F(AppearanceInProgram, TypingAndPastingStopAtTheLabelLimit)
{
    for (const LabelEditor& e : kLabelEditors) {
        SCOPED_TRACE(e.name);
        QStringList seen;
        h.prompts.boxes.clear();
        EditLabel(e, [&](QWidget* edit) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString(e.limit + 5, u'a'));
            seen << Label(e);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            seen << Label(e);
        });
        EXPECT_EQ(seen, QStringList({QString(e.limit, u'a'), QString(e.limit - 2, u'a') + "xy"}));
        EXPECT_TRUE(h.prompts.boxes.isEmpty()) << h.prompts.boxes.value(0).text.toStdString();
    }
}

// The group dialog: placed below the group centred on its right edge and registered with the main window; the
// label follows each keystroke, the slider the text size limit, the four colours go to the group at once; Cancel
// puts all back.
TEST_F(AppearanceInProgram, TheGroupDialogChangesTheGroupLiveAndCancelRestores)
{
    const COLORREF ownText = 0x00ff00;
    group->SetColor(CLRSEL_TEXT, &ownText);
    const auto look = [this] {
        QStringList all{group->m_strLabel, QString::number(group->GetTextSizeLimit())};
        for (const DWORD selector : {1u, 2u, 17u, 18u}) {
            COLORREF c = 0;
            all << (group->GetColor(selector, &c) == 1 ? QString::number(c, 16) : QStringLiteral("-"));
        }
        return all.join(' ');
    };
    const QString before = look();
    const RECT anchor = group->GetLayoutRect(1);
    QStringList labels;
    QString during;
    QPoint placed;
    int width = 0;
    bool sheetDisabled = false;
    CScopedPropSheet openSheet;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        if (AnswerChooser(dialog))
            return IDOK;
        auto* label = dynamic_cast<CTabLabel*>(&dialog);
        EXPECT_NE(label, nullptr);
        if (!label)
            return IDCANCEL;
        label->show();
        placed = label->pos();
        width = label->width();
        sheetDisabled = !openSheet.sheet.isEnabled();
        auto* edit = Control<QLineEdit>(dialog, CTabLabel::IDC_LABEL);
        EXPECT_EQ(edit->text(), "Vol");
        edit->end(false);
        for (const char key : QByteArray("um")) {
            QTest::keyClick(edit, key);
            labels << group->m_strLabel;
        }
        Control<QSlider>(dialog, CTabLabel::IDC_TEXT_SIZE_LIMIT)->setValue(9);
        Click(Control<QPushButton>(dialog, CTabLabel::kSetIds[2]));   // buttons' default fill
        Click(Control<QPushButton>(dialog, CTabLabel::kClearIds[1])); // the group's own text
        EXPECT_TRUE(Control<CColorSelectBox>(dialog, CTabLabel::kSwatchIds[2])->isVisible());
        EXPECT_FALSE(Control<CColorSelectBox>(dialog, CTabLabel::kSwatchIds[1])->isVisible());
        during = look();
        label->reject();
        return label->result();
    };
    QMenu* menu = group->GetView()->OpenContextMenu(QPoint(), false);
    ASSERT_TRUE(menu);
    QAction* appearance = nullptr;
    for (QAction* action : menu->actions())
        appearance = action->text() == "ButtonGroup Appearance..." ? action : appearance;
    ASSERT_TRUE(appearance);
    appearance->trigger();
    QCoreApplication::processEvents(); // the command runs once the menu has returned

    EXPECT_EQ(labels, QStringList({"Volu", "Volum"}));
    EXPECT_EQ(before, "Vol 23 - ff00 - -");
    EXPECT_EQ(during, "Volum 9 - - 332211 -");
    EXPECT_EQ(look(), before);
    EXPECT_EQ(placed, QPoint(anchor.right - width / 2, anchor.bottom));
    EXPECT_TRUE(sheetDisabled) << "registered with the main window while open";
}

// Over the icon list the tip names the icon under the pointer, cut to 79 characters, 12 pixels right of and
// below the pointer; moving onto another icon closes it for one move, and the next move shows the new name.
TEST_F(AppearanceInProgram, IconTipsNameTheIconUnderThePointer)
{
    struct Move {
        const char* name;
        int item;         // the item the pointer moves over
        bool help;        // the tip's own event rather than a move
        QString expected; // the tip shown; empty: none
    };
    const Move moves[] = {
        {"the pointer comes in: no tip for this move", 0, false, {}},
        {"moves within the icon", 0, false, {}},
        {"rests", 0, true, "Play"},
        {"moves within the icon with the tip open", 0, false, "Play"},
        {"reaches another icon: closed", 1, false, {}},
        {"moves on: the new name", 1, false, "Eject"},
    };
    Edit(1, [&](CTabbedPropSheet&, QWidget& page) {
        auto* list = Control<CIconListCtrl>(page, CTabPropButtonLabelIcon::IDC_ICONS);
        ASSERT_EQ(list->count(), 3);
        page.window()->move(0, 0); // the tips have room on the right
        for (const Move& m : moves) {
            SCOPED_TRACE(m.name);
            const QPoint local = ItemCentre(list, m.item) + QPoint(m.help ? 0 : 1, 0);
            const QPoint global = list->viewport()->mapToGlobal(local);
            if (m.help) {
                QHelpEvent help(QEvent::ToolTip, local, global);
                QApplication::sendEvent(list->viewport(), &help);
            } else {
                QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(list->viewport(), &move);
            }
            if (m.expected.isEmpty()) {
                // Qt lets a closing tip fade out.
                EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
                continue;
            }
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), m.expected);
            for (QWidget* tip : QApplication::topLevelWidgets()) {
                if (tip->inherits("QTipLabel") && tip->isVisible()) {
                    EXPECT_GE(tip->x() - global.x(), CIconListCtrl::kTipOffset);
                    EXPECT_GE(tip->y() - global.y(), CIconListCtrl::kTipOffset);
                }
            }
        }
        QToolTip::hideText();
    });
}

// The tip of an item names the icon of image item + 5, cut to 79 characters (names from other hosts may be long).
TEST(IconListCtrl, TipsNameTheItemsIconCutTo79Characters)
{
    FakeButtonHost host;
    host.iconNames = {{4, "Hidden"}, {5, "Play"}, {6, QString(100, u'N')}};
    EXPECT_EQ(CIconListCtrl::TipText(0), "Play");
    EXPECT_EQ(CIconListCtrl::TipText(1), QString(79, u'N'));
    EXPECT_EQ(CIconListCtrl::TipText(-1), "");
}
