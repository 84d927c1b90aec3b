/*
 * Takes resizing and maximising out of the window manager hints of dialogs on X11. An
 * application-wide event filter catches each dialog's show event, and FixFrame then reads the
 * hints already on the window, changes the allowed functions and writes them back. Other platforms
 * are left alone.
 */
#include "app/DialogFrames.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace
{

// The Motif window manager hints, as window managers read them from _MOTIF_WM_HINTS.
struct MotifHints {
    uint32_t flags = 0;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    int32_t inputMode = 0;
    uint32_t status = 0;
};
constexpr uint32_t kHasFunctions = 1;
// This bit reverses the others: with it set, they name the functions to take away. FixFrame
// therefore replaces such a value by an explicit list.
constexpr uint32_t kFunctionAll = 1;
constexpr uint32_t kFunctionResize = 2;
constexpr uint32_t kFunctionMove = 4;
constexpr uint32_t kFunctionMinimize = 8;
constexpr uint32_t kFunctionMaximize = 16;
constexpr uint32_t kFunctionClose = 32;
// Five fields of 32 bits, so 20 / 4 gives 5, the length used for both reading and writing.
constexpr uint32_t kHintItems = sizeof(MotifHints) / sizeof(uint32_t);
constexpr char kHintsName[] = "_MOTIF_WM_HINTS";

xcb_atom_t HintsAtom(xcb_connection_t* xcb)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(xcb, 0, uint16_t(std::strlen(kHintsName)), kHintsName);
    // xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(xcb, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

MotifHints ReadHints(xcb_connection_t* xcb, xcb_window_t window, xcb_atom_t atom)
{
    MotifHints hints;
    const xcb_get_property_cookie_t cookie = xcb_get_property(xcb, 0, window, atom, atom, 0, kHintItems);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(xcb, cookie, nullptr), &std::free);
    // A property of another format or length is ignored, and the zeroed hints then count as having
    // no function list.
    if (reply && reply->format == 32 && reply->value_len == kHintItems)
        std::memcpy(&hints, xcb_get_property_value(reply.get()), sizeof(hints));
    return hints;
}

// Qt's hints with what a fixed dialog does not do taken out.
void FixFrame(QDialog& dialog)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* xcb = x11 ? x11->connection() : nullptr;
    const xcb_atom_t atom = xcb ? HintsAtom(xcb) : xcb_atom_t(XCB_ATOM_NONE);
    if (atom == XCB_ATOM_NONE)
        return;
    // Asking for the id creates the native window if there is none yet.
    const auto window = xcb_window_t(dialog.winId());
    MotifHints hints = ReadHints(xcb, window, atom);
    // A window with a minimise button (the main window) is minimised like any other.
    const uint32_t minimize = dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint) ? kFunctionMinimize : 0;
    // With no usable list the start is move and close, 4 + 32 = 36, or 44 with minimise.
    if (!(hints.flags & kHasFunctions) || (hints.functions & kFunctionAll))
        hints.functions = kFunctionMove | kFunctionClose | minimize;
    hints.flags |= kHasFunctions;
    hints.functions &= ~(kFunctionResize | kFunctionMaximize);
    hints.functions = (hints.functions & ~kFunctionMinimize) | minimize;
    // The whole property is replaced, so decorations and input mode go back just as they were
    // read.
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, kHintItems, &hints);
    // Sends the request now; left in the buffer, it could reach the server too late for the
    // mapping.
    xcb_flush(xcb);
}

// The show event comes before the window is mapped, when the window manager reads the hints.
class CDialogFrameFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            // A dialog with a size grip is meant to be resized and keeps its frame, and one
            // embedded in another window has no frame of its own.
            if (dialog && dialog->isWindow() && !dialog->isSizeGripEnabled())
                FixFrame(*dialog);
        }
        // The event is only observed and still has to reach the dialog.
        return false;
    }
};

} // namespace

void KeepDialogFramesFixed()
{
    // The application owns the filter and deletes it, so it must exist before this call; without
    // it nothing is installed.
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"))
        qGuiApp->installEventFilter(new CDialogFrameFilter(qGuiApp));
}
