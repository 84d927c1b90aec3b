#pragma once
// The program's event source, written to syslog under the source's name.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

class CEventLog
{
public:
    virtual ~CEventLog() = default;

    // Registers the source; entries go to syslog with this ident.
    bool Register(const QString& source);
    void Deregister();
    bool IsRegistered() const { return m_registered; }
    // One success entry: "category <c> event 0x<id>: <text>". Nothing when not registered.
    virtual void Report(WORD category, DWORD eventId, const QString& text) const;

private:
    QByteArray m_ident; // syslog keeps the pointer, so the bytes live here
    bool m_registered = false;
};
