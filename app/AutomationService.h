#pragma once
// The session-bus service file of the automation object: with it installed, a client that asks the bus for
// "Quilvane2.App" starts the program. "/regserver" installs it and "/unregserver" removes it.
#include <QString>

inline constexpr char kAutomationBusName[] = "Quilvane2.App";

// $XDG_DATA_HOME/dbus-1/services/Quilvane2.App.service (~/.local/share when the variable is unset).
QString AutomationServiceFile();
// Writes the file to start programPath; FALSE when it cannot be written.
bool RegisterAutomationService(const QString& programPath);
// Removes the file; TRUE when it is gone.
bool UnregisterAutomationService();
