#pragma once
// A headless Chromium driven through chromedriver's WebDriver HTTP API, for tests of the web pages in a real
// browser. chromedriver listens on a free loopback port; the browser gets a fresh profile and no network
// beyond what the test asks for. Every call turns the event loop while it waits, since the pages it loads
// are partly built on the user-interface thread.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class CWebDriver
{
public:
    CWebDriver() = default;
    // Ends the session (closing the browser), then chromedriver.
    ~CWebDriver();
    CWebDriver(const CWebDriver&) = delete;
    CWebDriver& operator=(const CWebDriver&) = delete;

    // Starts chromedriver and a browser session; false with the reason in *pstrError. A phone width other than
    // 0 makes the browser a touch phone of that many pixels across (800 high, two device pixels a pixel).
    bool Start(QString* pstrError, int nPhoneWidth = 0);

    // Loads the URL and waits for the page (not for pages its script goes on to).
    bool Navigate(const QByteArray& abUrl);
    QString CurrentUrl();
    // The id of the first element the CSS selector finds; empty when none.
    QString FindElement(const QString& strSelector);
    bool Click(const QString& strElement);
    // The element's property (such as "className"); null when the element is gone.
    QJsonValue Property(const QString& strElement, const QString& strName);
    // Runs the script as a function body with the arguments; its return value.
    QJsonValue Execute(const QString& strScript, const QJsonArray& args = {});
    // A cookie for the page now loaded, for its host and the path "/QVN4Web".
    bool AddCookie(const QString& strName, const QString& strValue);

private:
public:
    // Why the last command failed; empty when it did not.
    const QString& LastError() const { return m_strLastError; }

private:
    // The command's "value"; null on any failure, with the failure kept in m_strLastError.
    QJsonValue Command(const QByteArray& abMethod, const QByteArray& abPath, const QJsonObject& body = {});

    QProcess m_driver;
    QTemporaryDir m_profile;
    quint16 m_nPort = 0;
    QByteArray m_abSession;
    QString m_strLastError;
};

// Runs the event loop until the condition holds; false after waiting msTimeout without it.
bool WaitWhileEventsRun(const std::function<bool()>& condition, int msTimeout = 30000);
