/*
 * Wraps one QSystemTrayIcon, which exists from a successful Add until Delete or destruction, and
 * posts its clicks to the window as messages.
 */
#include "app/SystemTrayIcon.h"

#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QPointer>
#include <QSystemTrayIcon>

CSystemTrayIcon::CSystemTrayIcon() = default;

CSystemTrayIcon::~CSystemTrayIcon() = default;

bool CSystemTrayIcon::Add(CMessageTarget* window, UINT iconId, UINT callbackMessage, const QIcon& icon,
                          const QString& tip)
{
    // A second Add fails while an icon is held; Delete has to come first.
    if (m_icon || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(tip);
    // With the icon as context, the connection ends when the icon is destroyed. The QPointer turns
    // null if the window goes first, and clicks are then dropped. Other activation reasons, such
    // as a double click, post nothing.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [target = QPointer<CMessageTarget>(window), iconId, callbackMessage](auto reason) {
                         if (target && reason == QSystemTrayIcon::Trigger)
                             PostMessage(target, callbackMessage, iconId, WM_LBUTTONUP);
                         else if (target && reason == QSystemTrayIcon::Context)
                             PostMessage(target, callbackMessage, iconId, WM_RBUTTONUP);
                     });
    m_icon->show();
    return true;
}

void CSystemTrayIcon::Delete()
{
    m_icon.reset();
}
