// A start whose label fits wait until a label's font is read or its window shows gives every button the font,
// and writes the file byte for byte, that fitting each label as it loads gives.
#include "ConfigFiles.h"
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "panels/ButtonFonts.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{

constexpr int kPlayIcon = 3; // IDI_PLAY of the test icon table

struct Look {
    DWORD style;
    int icon;
};

// Labels of every length the fit meets: none, one short word, words that break, lines of their own, letters
// that reach below the line, and far more than any button shows.
QStringList Labels()
{
    return {QString(),
            QStringLiteral("Go"),
            QStringLiteral("Volume Up"),
            QStringLiteral("Two\nLines"),
            QStringLiteral("gjpqy ()[]"),
            QStringLiteral("Channel list with a name that has to break"),
            QStringLiteral("Wide ").repeated(600)};
}

// Tiny, common, wide, tall, empty and large buttons; best fit, a fixed size and a size outside the table; plain,
// multi-line and icon buttons.
const QSize kSizes[] = {{18, 12}, {60, 30}, {200, 40}, {40, 160}, {0, 0}, {300, 200}};
const int kTextSizes[] = {-1, 7, 30};
const Look kLooks[] = {{0, -1}, {BS_MULTILINE, -1}, {BS_ICON, kPlayIcon}};

using MakeButton = std::function<void(const QString& label, DWORD style, const RECT& rect, int icon, int textSize)>;

// Every label in every size, text size and look; the number of buttons made.
int AddButtons(const MakeButton& make)
{
    int n = 0;
    for (const QString& label : Labels()) {
        for (const QSize size : kSizes) {
            for (const int textSize : kTextSizes) {
                for (const Look& look : kLooks) {
                    const LONG x = (n % 7) * 50;
                    const LONG y = (n / 7) % 40 * 20;
                    make(label, look.style, RECT{x, y, x + size.width(), y + size.height()}, look.icon, textSize);
                    ++n;
                }
            }
        }
    }
    return n;
}

struct Written {
    QByteArray file;
    int buttons = 0;
};

// The first device is the panel shown at the start; the second is never shown; the third holds the table in a
// group whose limit is font 3.
Written WriteConfiguration()
{
    Written written;
    CConfiguration config;
    for (int d = 0; d < 3; ++d) {
        auto* device = new CIRDevice;
        device->SetName(QStringLiteral("Device %1").arg(d));
        config.m_pDevices.append(device);
        if (d == 2) {
            auto* group = new CButtonGroup;
            group->SetDevice(device);
            device->AddItem(group);
            group->SetupWindow(device, QStringLiteral("Keys"), WS_BORDER, RECT{10, 10, 390, 300}, 0, 0);
            group->m_nTextSizeLimit = 3;
            written.buttons +=
                AddButtons([group](const QString& label, DWORD style, const RECT& rect, int icon, int textSize) {
                    group->AddButton(label, style, rect, icon, textSize, -1);
                });
            continue;
        }
        written.buttons +=
            AddButtons([device](const QString& label, DWORD style, const RECT& rect, int icon, int textSize) {
                auto* button = new CUserButton;
                button->SetDevice(device);
                device->AddItem(button);
                button->CreateButton(device, label, style, rect, icon, textSize, -1);
            });
    }
    config.SaveConfiguration(true);
    QFile file(JoinPath(g_strDataFolder, g_strConfigFile));
    if (file.open(QIODevice::ReadOnly))
        written.file = file.readAll();
    return written;
}

void CollectButtons(CObject* item, QList<CUserButton*>& out)
{
    if (auto* group = dynamic_cast<CButtonGroup*>(item)) {
        for (int i = 0; i < group->GetButtonCount(); ++i)
            CollectButtons(group->GetItemAt(i), out);
    } else if (auto* button = dynamic_cast<CUserButton*>(item)) {
        out.append(button);
    }
}

// What a start shows and writes.
struct Seen {
    QList<int> windowFonts; // of the shown panel's buttons, as their windows have them
    QList<int> fonts;       // every button's font in use, read after the windows'
    QList<int> heights;     // what the web pages size the labels by
    QByteArray savedAtStart;
    QByteArray savedAtExit;
};

Seen StartWith(const QByteArray& file, bool bDeferred)
{
    CUserButton::SetLabelFitDeferred(bDeferred);
    Seen seen;
    ButtonFileEnvironment tables;
    CMainDlgHarness h;
    h.realStore = true;
    QFile out(h.DataPath(QStringLiteral("\\Quilvane.cfg")));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    EXPECT_TRUE(h.Start());
    EXPECT_EQ(h.dlg->GetDeviceCount(), 3);
    QFile saved(h.DataPath(QStringLiteral("\\Quilvane.cfg")));
    EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
    seen.savedAtStart = saved.readAll();
    saved.close();
    QList<CUserButton*> shown;
    for (int i = 0; i < h.dlg->GetDevice(0)->GetItemCount(); ++i)
        CollectButtons(h.dlg->GetDevice(0)->GetItemAt(i), shown);
    for (CUserButton* button : shown)
        seen.windowFonts.append(button->GetView() ? g_pButtonFonts->indexOf(button->GetView()->font()) : -2);
    for (int d = 0; d < h.dlg->GetDeviceCount(); ++d) {
        QList<CUserButton*> buttons;
        for (int i = 0; i < h.dlg->GetDevice(d)->GetItemCount(); ++i)
            CollectButtons(h.dlg->GetDevice(d)->GetItemAt(i), buttons);
        for (CUserButton* button : buttons) {
            seen.fonts.append(button->GetTextSize(1));
            seen.heights.append(button->GetFontHeight());
        }
    }
    h.dlg->ExitProgram(false);
    EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
    seen.savedAtExit = saved.readAll();
    CUserButton::SetLabelFitDeferred(true);
    return seen;
}

} // namespace

TEST(DeferredLabelFit, EveryButtonGetsTheFontAndTheFileTheBytesOfTheFitAtLoad)
{
    Written written;
    {
        ButtonFileEnvironment tables;
        CMainDlgHarness h;
        written = WriteConfiguration();
    }
    ASSERT_FALSE(written.file.isEmpty());
    const Seen atLoad = StartWith(written.file, false);
    const Seen deferred = StartWith(written.file, true);

    ASSERT_EQ(atLoad.fonts.size(), written.buttons) << "every button loaded";
    EXPECT_FALSE(atLoad.windowFonts.contains(-1)) << "every shown window has one of the label fonts";
    EXPECT_GT(QSet<int>(atLoad.fonts.cbegin(), atLoad.fonts.cend()).size(), 5) << "the table meets many fonts";
    EXPECT_EQ(deferred.windowFonts, atLoad.windowFonts);
    EXPECT_EQ(deferred.fonts, atLoad.fonts);
    EXPECT_EQ(deferred.heights, atLoad.heights);
    ASSERT_FALSE(atLoad.savedAtStart.isEmpty());
    EXPECT_TRUE(deferred.savedAtStart == atLoad.savedAtStart) << "the file written at the start";
    EXPECT_TRUE(deferred.savedAtExit == atLoad.savedAtExit) << "the file written at the exit";
}
