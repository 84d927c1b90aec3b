#pragma once
// The user guidance: eleven balloon tips that teach a new user the program's basic gestures. A state machine
// decides on each tick which tip to show next; what the user did arrives as guidance events that mark tips
// learned, pause the tips or hide the balloon. The main window supplies the balloon, the timer and where each
// tip points (IGuidanceSite); tests supply fakes.
#include "platform/WinTypes.h"

#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

constexpr UINT TIMER_GUIDANCE = 110;
constexpr int kGuidanceTickMs = 2000;
constexpr int kGuidanceTipCount = 11;
constexpr DWORD kGuidanceAllLearned = 0x7FF;

// The guidance events and their senders.
enum GuidanceEvent : int {
    GUIDE_SWITCH = 0,     // 0 on, 1 off, 2 forget learned tips
    GUIDE_LEARN_MODE = 1, // the system menu's Learn Mode item
    GUIDE_DONGLE_SETUP = 2,
    GUIDE_MENU = 3,       // 0 a context menu opens, 1 system menu by mouse, 2 device, 3 group, 4 button menu closed
    GUIDE_PROP_SHEET = 4, // 1 opened, 0 closed, 2 activated or moved, 3 an object picked into it
    GUIDE_MODAL = 5,      // 1 a registered modal dialog is open, 0 none
    GUIDE_SIGNAL_SETUP = 6,
    GUIDE_WINDOW = 7,     // 0 minimised, 1 restored, 2 activated, 3 deactivated, 4 moving
    GUIDE_BUTTON_KIT = 8, // 1 a drag from the kit begins, 0 the kit moves
    GUIDE_CTRL_DRAG = 9,  // 0 a move begins, 1 a resize begins, 2 it ends
    GUIDE_TICK = 10,
};

// The balloon: a top-most popup whose pointer touches the anchor, shown without taking the focus.
class IGuidanceBalloon
{
public:
    virtual ~IGuidanceBalloon() = default;
    // Destroys a balloon already showing first. With a parent the anchor is in its client coordinates,
    // otherwise on the screen.
    virtual void Show(const QString& text, QPoint anchor, QWidget* parent) = 0;
    // Hides at once; the window goes after delayMs.
    virtual void Hide(int delayMs) = 0;
    // The balloon was clicked since the last call; the mark is cleared.
    virtual bool WasClicked() = 0;
    // Its window exists: a tip shows, or a clicked balloon is still closing.
    virtual bool HasWindow() const = 0;
};

// Where a tip points, with the coordinates it is in.
struct GuidanceAnchor {
    QPoint point;
    bool bClient = false; // in the main window's client coordinates, else on the screen
};

// What the state machine asks of the main window.
class IGuidanceSite
{
public:
    virtual ~IGuidanceSite() = default;
    virtual std::unique_ptr<IGuidanceBalloon> CreateBalloon() = 0;
    virtual bool IsLearnMode() const = 0;
    virtual void StartTimer(UINT id, int ms) = 0;
    virtual void StopTimer(UINT id) = 0;
    // Where tip 1..11 points; none when its condition does not hold. Raises the button kit or the property
    // sheet for the tips about them.
    virtual std::optional<GuidanceAnchor> TipAnchor(int tip) = 0;
    // The button kit window exists.
    virtual bool HasButtonKit() const = 0;
    // The window the client anchors are relative to.
    virtual QWidget* MainWindow() const = 0;
};

class CGuidance
{
public:
    explicit CGuidance(IGuidanceSite& site) : m_site(site) {}

    void OnEvent(int event, int value);

    int Step() const { return m_nStep; }
    int Shown() const { return m_nShown; }
    IGuidanceBalloon* Balloon() const { return m_pBalloon.get(); }
    static bool IsLearned(int tip);
    // The string id of tip 1..11.
    static UINT TipStringId(int tip);

private:
    void Tick();
    void HideBalloon();
    static void Learn(int tip);
    void RestartTimer();

    IGuidanceSite& m_site;
    int m_nStep = 0;  // the next tip to consider; 0 paused or off
    int m_nShown = 0; // the tip last shown
    std::unique_ptr<IGuidanceBalloon> m_pBalloon;
};
