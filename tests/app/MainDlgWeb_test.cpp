// The main window's side of the web server: made and started with the window when the option is set, a start
// that fails reported without ending the start, stopped at the end, and told of state changes.
#include "MainDlgHarness.h"
#include "app/Prompts.h"
#include "app/WebInterface.h"
#include "panels/StateButton.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

// Records the calls made to the server in the harness's journal and answers Start with a chosen
// code. Its entries begin with "web", which WebJournal filters by. The journal is not owned and
// must outlive the object, because the destructor still writes to it.
class CFakeWebInterface : public IWebInterface
{
public:
    CFakeWebInterface(QStringList* journal, DWORD dwStartResult) : m_journal(journal), m_dwStartResult(dwStartResult) {}
    // Logging the deletion lets the tests show that the server is stopped before it is deleted.
    ~CFakeWebInterface() override { m_journal->append(QStringLiteral("web deleted")); }
    DWORD Start(const QString& strHost, const QString& strPort, const QString& strPath) override
    {
        m_journal->append(QStringLiteral("web start %1 %2 %3").arg(strHost, strPort, strPath));
        return m_dwStartResult;
    }
    QString StartErrorText() const override { return QStringLiteral("Address already in use"); }
    DWORD Stop() override
    {
        m_journal->append(QStringLiteral("web stop"));
        return 0;
    }
    int NotifyStateChange(CQuilvaneButton* object, BOOL bState) override
    {
        changes.append({object, bState});
        return 0;
    }

    // State changes are kept here in the order of arrival and stay out of the journal, so the
    // exact comparisons of start and stop entries are not disturbed.
    QList<QPair<CQuilvaneButton*, BOOL>> changes;

private:
    QStringList* m_journal;
    DWORD m_dwStartResult;
};

class MainDlgWeb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nWebPort = 8080;
        g_strWebBindAddress = QStringLiteral("+");
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so the port and options go back to their defaults for
        // later tests.
        g_nWebPort = kDefaultWebPort;
        g_dwOptions = 0;
    }
    // Starts a window whose factory makes a fake answering the start with dwStartResult.
    BOOL Start(DWORD dwOptions, DWORD dwStartResult = 0)
    {
        h.NewWindow();
        g_dwOptions = dwOptions;
        // The factory has to be set before Create, which makes and starts the server. The window
        // owns the result; made only observes it and is no longer valid once the window has let
        // the server go.
        h.dlg->SetWebInterfaceFactory([this, dwStartResult](CQuilvane2Dlg&) {
            auto web = std::make_unique<CFakeWebInterface>(&h.journal, dwStartResult);
            made = web.get();
            return web;
        });
        return h.dlg->Create();
    }
    QStringList WebJournal() const { return h.journal.filter(QStringLiteral("web")); }

    CMainDlgHarness h;
    CFakeWebInterface* made = nullptr;
};

TEST_F(MainDlgWeb, StartsWithTheOptionOnThePortAndBindAddressAndStopsAtTheEnd)
{
    g_strWebBindAddress = QStringLiteral("192.168.1.5");
    ASSERT_TRUE(Start(OPT_WEB_SERVER));
    EXPECT_EQ(WebJournal(), QStringList{"web start http://192.168.1.5 8080 QVN4Web"});
    EXPECT_EQ(h.dlg->WebInterface(), made);
    h.dlg->ExitProgram(true);
    EXPECT_EQ(WebJournal(), (QStringList{"web start http://192.168.1.5 8080 QVN4Web", "web stop", "web deleted"}));
    EXPECT_EQ(h.dlg->WebInterface(), nullptr);
}

TEST_F(MainDlgWeb, WithoutTheOptionNoServerIsMade)
{
    ASSERT_TRUE(Start(OPT_TRAY_ICON));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(h.dlg->WebInterface(), nullptr);
}

TEST_F(MainDlgWeb, FailedStartIsReportedAndTheStartGoesOn)
{
    // A non-zero result counts as a failed start. The message joins the port with StartErrorText,
    // and the quotation marks are part of the text.
    ASSERT_TRUE(Start(OPT_WEB_SERVER, 32));
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, "\"Web server failed to start on port 8080:\nAddress already in use\"");
    EXPECT_EQ(h.prompts.boxes[0].caption, "QVN4Web");
    EXPECT_EQ(h.prompts.boxes[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_FALSE(h.dlg->IsEnded());
    EXPECT_EQ(h.dlg->WebInterface(), made) << "kept, as the window keeps it";
}

TEST_F(MainDlgWeb, WindowDestroyedWithoutExitStopsTheServerFirst)
{
    ASSERT_TRUE(Start(OPT_WEB_SERVER));
    h.dlg.reset();
    // The start entry is skipped. Destroying the window without ExitProgram must still stop the
    // server before deleting it.
    EXPECT_EQ(WebJournal().mid(1), (QStringList{"web stop", "web deleted"}));
}

// The configuration's buttons report their state changes through the application's button host.
TEST_F(MainDlgWeb, StateChangesOfTheConfigurationReachTheServer)
{
    h.realStore = true;
    ASSERT_TRUE(Start(OPT_WEB_SERVER));
    CStateButton state;
    state.SetCurrentState(1);
    // Setting the same state again is no change and must not be reported, so three calls give two
    // entries.
    state.SetCurrentState(1);
    state.SetCurrentState(0);
    ASSERT_EQ(made->changes.size(), 2);
    EXPECT_EQ(made->changes[0], qMakePair(static_cast<CQuilvaneButton*>(&state), BOOL(1)));
    EXPECT_EQ(made->changes[1], qMakePair(static_cast<CQuilvaneButton*>(&state), BOOL(0)));
}

} // namespace
