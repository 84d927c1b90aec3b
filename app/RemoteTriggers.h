#pragma once
// The register of user buttons that pages and programs click by GUID. Web request threads register buttons
// while the user-interface thread clicks and prunes, so every access holds the register's lock; a GUID is
// only ever made on the user-interface thread.
#include "platform/WinTypes.h"

#include <QList>
#include <functional>
#include <mutex>

class CObject;
class CUserButton;

class CRemoteTriggers
{
public:
    // 0 for an object that is not a user button, or when no GUID can be made for it (it leaves the
    // register then). Unregistering a button that is not listed succeeds.
    BOOL Register(CObject* object, BOOL bRegister);
    // Clicks the first listed button with these 16 GUID bytes and returns its index; -1 when none matches
    // or while a properties dialog runs. Call on the user-interface thread.
    int Run(const BYTE* guid);
    // Drops buttons that nothing holds any more or that have no GUID.
    void Prune(const std::function<bool(CObject*)>& isOwned);
    int Count();

private:
    std::mutex m_lock;
    QList<CUserButton*> m_pRemoteTriggers;
};
