// The pages in a real browser against a real main window: the first visit finds its way to a device page,
// a tap on a button reaches the driver, and a state change shows without reloading.
#include "MainDlgHarness.h"
#include "WebDriver.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/FakeSendDriver.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "remote/IRWebInterface.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace
{

// Generous: the browser shares a loaded machine; an early exit keeps the tests fast.
constexpr int kPageWaitMs = 60000;

class WebBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.StartWith({QStringLiteral("TV"), QStringLiteral("Radio")}));
        host = std::make_unique<FakeButtonHost>();
        host->dongleSlots[0].Type = DTYPE_IR200L;
        host->dongleSlots[0].pDriver = &driver;
        power = AddButton(*h.Device(0), QStringLiteral("Power"));
        power->m_nAction = ACTION_SEND;
        power->m_sigCommand.SetName(QStringLiteral("Power"));
        state = new CStateButton;
        state->SetDevice(h.Device(0));
        h.Device(0)->AddItem(state);
        state->CreateButton(h.Device(0), QStringLiteral("On"), 0, RECT{100, 24, 160, 48}, -1, -1, -1);
        web = std::make_unique<CIRWebInterface>(*h.dlg);
        ASSERT_EQ(web->Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
        QString error;
        ASSERT_TRUE(browser.Start(&error, PhoneWidth())) << error.toStdString();
    }
    // The width of the phone the browser plays; 0 for a desktop window.
    virtual int PhoneWidth() const { return 0; }
    QByteArray Url(const QByteArray& abPath) const
    {
        return "http://127.0.0.1:" + QByteArray::number(web->Port()) + abPath;
    }
    // The class of the element with that id; empty when there is none.
    QString ClassOf(const QString& strId)
    {
        return browser
            .Execute(QStringLiteral("var e = document.getElementById(arguments[0]); return e ? e.className : '';"),
                     {strId})
            .toString();
    }
    bool WaitForDevicePage(const QByteArray& abQuery)
    {
        return WaitWhileEventsRun(
            [&] {
                return browser.CurrentUrl() == QString::fromLatin1(Url("/QVN4Web/ShowDevice" + abQuery)) &&
                       browser.Execute(QStringLiteral("return document.readyState")).toString() == "complete" &&
                       !browser.FindElement(QStringLiteral("#QVN4DEV")).isEmpty();
            },
            kPageWaitMs);
    }
    bool WaitForClass(const QString& strId, const QString& strClass)
    {
        return WaitWhileEventsRun([&] { return ClassOf(strId).split(' ').contains(strClass); }, kPageWaitMs);
    }

    FakeSendDriver driver; // outlives the devices
    CMainDlgHarness h;
    std::unique_ptr<FakeButtonHost> host;
    std::unique_ptr<CIRWebInterface> web;
    CUserButton* power = nullptr;
    CStateButton* state = nullptr;
    CWebDriver browser; // ends first, so the server outlives the browser's last requests
};

TEST_F(WebBrowser, AFirstVisitClicksAndFollowsStatesOnItsDevicePage)
{
    ASSERT_TRUE(browser.Navigate(Url("/QVN4Web"))) << browser.LastError().toStdString();
    ASSERT_TRUE(WaitForDevicePage("?device=1")) << browser.CurrentUrl().toStdString();
    // Chromium on Linux has no "Win" platform, so it reports itself as a mobile browser.
    EXPECT_TRUE(browser.Execute(QStringLiteral("return document.cookie")).toString().contains("clientMobile=1"));
    EXPECT_EQ(browser.Execute(QStringLiteral("return Array.from(document.querySelectorAll('#oSelect option'))"
                                             ".map(function (o) { return o.text; })")),
              QJsonArray({QStringLiteral("TV"), QStringLiteral("Radio")}));

    const QString powerId = GuidToText(power->m_aGuid);
    const QString stateId = GuidToText(state->m_aGuid);
    ASSERT_TRUE(browser.Click(browser.FindElement(QStringLiteral("button[name='BTN']"))))
        << browser.LastError().toStdString();
    ASSERT_TRUE(WaitWhileEventsRun([&] { return !driver.calls.isEmpty(); }, kPageWaitMs))
        << "the tap reaches the driver";
    EXPECT_EQ(driver.calls.size(), 1);
    EXPECT_EQ(driver.calls[0].signal, &power->m_sigCommand);
    EXPECT_EQ(ClassOf(powerId), "nozoom unpushed");

    // The page waits at the server for state changes; one made on the window's thread shows without a reload.
    ASSERT_TRUE(WaitForClass(QStringLiteral("status"), QStringLiteral("statusGreen")));
    ASSERT_TRUE(WaitWhileEventsRun([&] { return web->ParkedPollCount() == 1; }, kPageWaitMs));
    browser.Execute(QStringLiteral("window.notReloaded = true;"));
    EXPECT_EQ(ClassOf(stateId), "nozoom unpushed");
    state->SetCurrentState(true);
    web->NotifyStateChange(state, true);
    ASSERT_TRUE(WaitForClass(stateId, QStringLiteral("pushed"))) << ClassOf(stateId).toStdString();
    EXPECT_TRUE(browser.Execute(QStringLiteral("return window.notReloaded === true")).toBool());
    ASSERT_TRUE(WaitWhileEventsRun([&] { return web->ParkedPollCount() == 1; }, kPageWaitMs)) << "the page polls again";
    state->SetCurrentState(false);
    web->NotifyStateChange(state, false);
    EXPECT_TRUE(WaitForClass(stateId, QStringLiteral("unpushed")));
}

TEST_F(WebBrowser, ADesktopBrowserChoosesAnotherDeviceFromTheChooser)
{
    ASSERT_TRUE(browser.Navigate(Url("/QVN4Web/manifest.json")));
    ASSERT_TRUE(
        browser.AddCookie(QStringLiteral("clientWidth"), QStringLiteral("1210 clientHeight=1010 clientMobile=0")))
        << browser.LastError().toStdString();
    ASSERT_TRUE(browser.Navigate(Url("/QVN4Web/ShowDevice?device=2")));
    ASSERT_TRUE(WaitForDevicePage("?device=2"));
    EXPECT_EQ(browser.Execute(QStringLiteral("return document.getElementById('oSelect').value")).toString(), "2");
    EXPECT_EQ(ClassOf(QStringLiteral("QVN4DEV")), "") << "a desktop page has no zoom class";

    browser.Execute(QStringLiteral("var s = document.getElementById('oSelect'); s.value = '1'; "
                                   "s.dispatchEvent(new Event('change'));"));
    ASSERT_TRUE(WaitForDevicePage("?device=1"));
    EXPECT_FALSE(browser.FindElement(QStringLiteral("button[name='BTN']")).isEmpty());
}

// A phone lays the pages out at its own width: the size detection reports it, and the device page fits it.
class WebBrowserPhone : public WebBrowser
{
protected:
    int PhoneWidth() const override { return 400; }
};

TEST_F(WebBrowserPhone, TheDevicePageIsLaidOutAtThePhonesWidthAndFitsIt)
{
    ASSERT_TRUE(browser.Navigate(Url("/QVN4Web"))) << browser.LastError().toStdString();
    ASSERT_TRUE(WaitForDevicePage("?device=1")) << browser.CurrentUrl().toStdString();
    EXPECT_TRUE(browser.Execute(QStringLiteral("return document.cookie")).toString().contains("clientWidth=400 "))
        << browser.Execute(QStringLiteral("return document.cookie")).toString().toStdString();
    EXPECT_EQ(browser.Execute(QStringLiteral("return document.documentElement.clientWidth")).toInt(), 400);
    EXPECT_LE(browser.Execute(QStringLiteral("return document.documentElement.scrollWidth")).toInt(), 400);
}

} // namespace
