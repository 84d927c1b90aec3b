#pragma once
// Why a slot's device node could not be opened when the cause is the node's permissions, told with the remedy a
// desktop user can apply.
#include <QString>

// The error (EACCES, EPERM, ...) that opening the node for reading and writing meets now, 0 when it would pass
// the permission check or the node is not there to ask.
int NodeAccessError(const QString& node);

// The group that owns the node, empty when it cannot be told.
QString NodeGroup(const QString& node);

// For a permission error: a line naming the node and how to get access to it (membership of its group, or the
// program's udev rules for USB and HID interfaces); empty for any other error.
QString DevicePermissionText(const QString& node, int error, const QString& group);
