#pragma once
// What the application's nesting wait box needs of its window: the program shows a dialog, tests a fake.
// The window exists from its creation (shown, with the wait cursor) to its destruction.
#include <QString>

class IWaitBoxView
{
public:
    virtual ~IWaitBoxView() = default;
    // The changing line below the fixed "please wait" line; an empty text empties it.
    virtual void SetText(const QString& text) = 0;
    // Brings the box to the foreground and repaints it at once.
    virtual void BringToFront() = 0;
};
