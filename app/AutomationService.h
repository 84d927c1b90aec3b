#pragma once
// The session-bus service file of the automation object: with it installed, a client that asks the bus for
// "Quilvane2.App" starts the program. "/regserver" installs it and "/unregserver" removes it.
#include <QString>

inline constexpr char kAutomationBusName[] = "Quilvane2.App";
// The switch the bus starts the program with: the main window starts hidden, and the program ends with its
// last client unless the user has shown the window meanwhile.
inline constexpr char kAutomationSwitch[] = "/automation";

// The object model on the session bus, while the main window runs.
class IAutomationServer
{
public:
    virtual ~IAutomationServer() = default;
    // Programs connected through the object model.
    virtual int ClientCount() const = 0;
};

// $XDG_DATA_HOME/dbus-1/services/Quilvane2.App.service (~/.local/share when the variable is unset).
QString AutomationServiceFile();
// Writes the file to start programPath with the automation switch; FALSE when it cannot be written.
bool RegisterAutomationService(const QString& programPath);
// Removes the file; TRUE when it is gone.
bool UnregisterAutomationService();
