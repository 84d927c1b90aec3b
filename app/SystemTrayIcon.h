#pragma once
// The tray icon on the desktop's notification area (the StatusNotifierItem or XEmbed tray through Qt).
#include "app/TrayIcon.h"

#include <memory>

class QSystemTrayIcon;

class CSystemTrayIcon : public ITrayIcon
{
public:
    CSystemTrayIcon();
    ~CSystemTrayIcon() override;

    bool Add(CMessageTarget* window, UINT iconId, UINT callbackMessage, const QIcon& icon, const QString& tip) override;
    void Delete() override;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};
