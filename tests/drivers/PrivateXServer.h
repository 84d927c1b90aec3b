#pragma once
// An X server (Xvfb) of the test's own, so that keys typed, the keyboard focus and recorded keys are not
// shared with tests running beside it. Empty Display() when Xvfb cannot be started.
#include <QString>
#include <sys/types.h>

class CPrivateXServer
{
public:
    // screen: Xvfb's screen as WIDTHxHEIGHTxDEPTH.
    explicit CPrivateXServer(const char* screen = "640x480x24");
    ~CPrivateXServer();
    CPrivateXServer(const CPrivateXServer&) = delete;
    CPrivateXServer& operator=(const CPrivateXServer&) = delete;

    QString Display() const { return m_display; }
    QString Error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};
