/*
 * Sends entries to syslog between Register and Deregister.
 */
#include "platform/EventLog.h"

#include <syslog.h>

bool CEventLog::Register(const QString& source)
{
    // Closed before m_ident changes, since syslog still points at its old bytes.
    Deregister();
    m_ident = source.toUtf8();
    openlog(m_ident.constData(), LOG_PID, LOG_USER);
    m_registered = true;
    return true;
}

void CEventLog::Deregister()
{
    if (!m_registered)
        return;
    closelog();
    m_registered = false;
}

void CEventLog::Report(WORD category, DWORD eventId, const QString& text) const
{
    if (!m_registered)
        return;
    // As an argument, text keeps its percent signs literal.
    syslog(LOG_INFO, "category %u event 0x%x: %s", unsigned(category), unsigned(eventId), text.toUtf8().constData());
}
