// The program's windows on the smallest screen it is made for and on a common one, at every window size, under
// each window manager: the main window, the button kit and the property sheet on the work area and clear of
// each other, and a dialog opened from the main window in sight. Where the screen has no room beside the
// window, a dialog may lie over it, above it.
#include "DesktopScenario.h"

#include <QSettings>
#include <tuple>

namespace
{

constexpr int kWindowSizes = 5; // "Small (default)" to "Maximize"
// Inside the main window's client area, from its lower right corner: the status line.
constexpr QPoint kStatusLine(-90, -8);

bool Clear(const XClientWindow& one, const XClientWindow& other)
{
    return !one.frame.intersects(other.frame);
}

class SmallScreens : public DesktopScenario,
                     public ::testing::WithParamInterface<std::tuple<const char*, const char*, int>>
{
protected:
    QString WindowManagerName() const override { return std::get<0>(GetParam()); }
    const char* ScreenSize() const override { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        DesktopScenario::SetUp();
        QSettings(m_dir.filePath("registry.ini"), QSettings::IniFormat)
            .setValue("FontScale", QStringLiteral("dword:%1").arg(std::get<2>(GetParam()), 8, 10, QLatin1Char('0')));
    }

    bool Above(const XClientWindow& upper, const XClientWindow& lower) const
    {
        const QList<unsigned long> stacking = m_desktop->Stacking();
        return stacking.indexOf(upper.id) > stacking.indexOf(lower.id);
    }

    // The dialog on the work area and clear of the kit; clear of the main window too where the work area is wide
    // enough for the three side by side, else clear of it or above it. Read again until it holds: the window
    // manager may still be moving the windows.
    bool InSight(const QString& title)
    {
        return Step(title + " in sight", [&] {
            const std::optional<XClientWindow> dialog = m_desktop->Find(title);
            const std::optional<XClientWindow> main = MainWindow();
            const std::optional<XClientWindow> kit = m_desktop->Find(kKitTitle);
            if (!dialog || !main || !kit)
                return false;
            const bool room =
                (main->frame | kit->frame).width() + dialog->frame.width() <= m_desktop->WorkArea().width();
            return m_desktop->WorkArea().contains(dialog->frame) && Clear(*dialog, *kit) &&
                   (Clear(*dialog, *main) || (!room && Above(*dialog, *main)));
        });
    }
};

// Learn Mode: the window and the kit side by side on the work area, the kit over no part of the panel. A
// button's property sheet, and Program Options, in sight: beside the window where there is room, else over it
// and above it, also after a click on the window.
TEST_P(SmallScreens, WindowKitSheetAndDialogsInSight)
{
    ASSERT_TRUE(StartProgram());
    const std::optional<XClientWindow> kit = EnterLearnMode();
    ASSERT_TRUE(kit);
    const QRect work = m_desktop->WorkArea();
    for (const XClientWindow& window : {*MainWindow(), *kit})
        EXPECT_TRUE(work.contains(window.frame)) << window.title.toStdString() << " leaves the work area";
    EXPECT_TRUE(Clear(*kit, *MainWindow()));

    const std::optional<XClientWindow> sheet = PropertySheetOfAKitButton(*kit);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(InSight(sheet->title));
    const XClientWindow main = *MainWindow();
    m_desktop->Click(main.client.bottomRight() + kStatusLine);
    ASSERT_TRUE(Step("main window active", [&] { return m_desktop->ActiveWindow() == main.id; }));
    ASSERT_TRUE(InSight(sheet->title));
    m_desktop->Close(sheet->id);
    ASSERT_TRUE(WaitForWindowGone(sheet->title));

    ASSERT_TRUE(WaitForMainWindow());
    ASSERT_TRUE(OpenFromMenu("s", "p", "Program Options"));
    ASSERT_TRUE(InSight("Program Options"));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Program Options"));
    ASSERT_TRUE(ExitProgram());
}

INSTANTIATE_TEST_SUITE_P(, SmallScreens,
                         ::testing::Combine(::testing::Values(CXDesktop::kOpenbox, CXDesktop::kIceWM,
                                                              CXDesktop::kXfwm4),
                                            ::testing::Values(CXDesktop::kSmallScreen, CXDesktop::kLargeScreen),
                                            ::testing::Range(0, kWindowSizes)),
                         [](const ::testing::TestParamInfo<SmallScreens::ParamType>& info) {
                             const QString screen = QString::fromLatin1(std::get<1>(info.param)).section('x', 0, 1);
                             return QStringLiteral("%1_%2_size%3")
                                 .arg(std::get<0>(info.param), screen)
                                 .arg(std::get<2>(info.param))
                                 .toStdString();
                         });

} // namespace
