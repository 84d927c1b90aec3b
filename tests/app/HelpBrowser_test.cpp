// The manual opens in the user's browser at its section: the browser is given the whole URL, fragment and all.
#include "app/AppGlobals.h"
#include "app/HelpBrowser.h"
#include "app/Quilvane2App.h"

#include "AppHarness.h"
#include "ScopedXdgDesktop.h"
#include "fakes/UrlRecorder.h"

#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{

// The address carries a fragment, so a command or a request that dropped it would differ from
// kSection and fail the comparison. kAddress is the same URL as text, the form in which it stands
// in a command line.
const QUrl kSection(QStringLiteral("file:///opt/quilvane2/help/Quilvane2.html#context-131198"));
const QString kAddress = kSection.toString();

class HelpBrowser : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
    // m_xdg that is not valid.
    void SetUp() override { ASSERT_TRUE(m_xdg.IsValid()); }

    // A browser program of the desktop's, its launcher listing the types and the defaults naming it.
    void InstallBrowser(const QString& name, const QString& types, const QString& exec)
    {
        m_xdg.Write("bin/" + name, "#!/bin/sh\n", true);
        // The program's path is put in front of exec, so callers pass only the arguments and the
        // field code, such as "--new-window %u". The types are written as given and bring their
        // own closing semicolons.
        m_xdg.Write("sys/applications/" + name + ".desktop", "[Desktop Entry]\nType=Application\nName=" + name +
                                                                 "\nExec=" + m_xdg.Path("bin/" + name) + ' ' + exec +
                                                                 "\nMimeType=" + types + "\n");
    }
    QString Program(const QString& name) const { return m_xdg.Path("bin/" + name); }

    CScopedXdgDesktop m_xdg;
};

// The steps build on each other: Pages stays installed when Web is added, and the table below
// falls back to Web when BROWSER names no program that can be found.
TEST_F(HelpBrowser, EnvironmentBrowserFirstThenTheDesktopDefault)
{
    const QString sh = QStandardPaths::findExecutable("sh");
    InstallBrowser("Pages", "text/html;", "%f");
    EXPECT_EQ(BrowserCommandFor(kSection), QStringList({Program("Pages"), kAddress})) << "the web page viewer";

    InstallBrowser("Web", "x-scheme-handler/http;x-scheme-handler/https;", "--new-window %u");
    EXPECT_EQ(BrowserCommandFor(kSection), QStringList({Program("Web"), "--new-window", kAddress}))
        << "a web browser before a web page viewer";

    struct Case {
        const char* browser;
        QStringList command;
    };
    // BROWSER is a colon-separated list whose first usable entry wins. In "no-such-browser:sh -x"
    // the first program is not found, so sh runs with its own -x and the address is appended. In
    // "::sh --url=%s --tab" the empty entries are passed over and %s is replaced in place, so
    // nothing is appended after --tab.
    const Case cases[] = {
        {"sh", {sh, kAddress}},
        {"no-such-browser:sh -x", {sh, "-x", kAddress}},
        {"::sh --url=%s --tab", {sh, "--url=" + kAddress, "--tab"}},
        {"no-such-browser", {Program("Web"), "--new-window", kAddress}},
        {"", {Program("Web"), "--new-window", kAddress}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browser);
        qputenv("BROWSER", c.browser);
        EXPECT_EQ(BrowserCommandFor(kSection), c.command);
    }
}

TEST_F(HelpBrowser, NoBrowserAtAll)
{
    // This launcher lists neither text/html nor a web scheme, so being installed does not make it
    // a browser.
    InstallBrowser("Editor", "text/plain;", "%f");
    EXPECT_TRUE(BrowserCommandFor(kSection).isEmpty());
}

// The help contexts reach the browser with their sections; with no browser known the desktop opens the page.
TEST_F(HelpBrowser, HelpContextsReachTheBrowserWithTheirSections)
{
    InstallBrowser("Web", "x-scheme-handler/http;", "%u");
    // WinHelp builds the page's address from this global, so it has to match the folder in
    // kSection. It is cleared at the end because later tests in the process share it.
    g_strProgramFolder = QStringLiteral("/opt/quilvane2");
    QStringList journal;
    CQuilvane2App app;
    app.SetShell(std::make_unique<CFakeShell>(&journal));
    // The context number goes into the fragment as it is, giving "#context-131198". HELP_FINDER
    // opens the same page without a fragment.
    app.WinHelp(131198, HELP_CONTEXT);
    app.WinHelp(0, HELP_FINDER);
    EXPECT_EQ(journal, QStringList({"start " + Program("Web") + '|' + kAddress,
                                    "start " + Program("Web") + "|file:///opt/quilvane2/help/Quilvane2.html"}));

    // Without its launcher Web is no longer found, though its program is still there. The recorder
    // then receives the URL in place of the desktop's own handler.
    QFile::remove(m_xdg.Path("sys/applications/Web.desktop"));
    CUrlRecorder desktop(QStringLiteral("file"));
    app.WinHelp(131198, HELP_CONTEXT);
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls.first(), kSection);
    g_strProgramFolder.clear();
}

} // namespace
