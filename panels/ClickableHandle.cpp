#include "panels/ClickableHandle.h"

#include <QHash>
#include <mutex>

namespace
{

// Only objects that were ever named in a message are kept here.
struct HandleRegister {
    std::mutex lock;
    LPARAM lastHandle = 0;
    QHash<const CQuilvaneButton*, LPARAM> byObject;
    QHash<LPARAM, CQuilvaneButton*> byHandle;
    std::function<void(LPARAM)> gone;
};

HandleRegister& Register()
{
    static HandleRegister handles;
    return handles;
}

} // namespace

LPARAM ClickableHandle(CQuilvaneButton* object)
{
    if (!object)
        return 0;
    HandleRegister& handles = Register();
    std::lock_guard guard(handles.lock);
    LPARAM& handle = handles.byObject[object];
    if (handle == 0) {
        handle = ++handles.lastHandle;
        handles.byHandle.insert(handle, object);
    }
    return handle;
}

CQuilvaneButton* ClickableFromHandle(LPARAM handle)
{
    HandleRegister& handles = Register();
    std::lock_guard guard(handles.lock);
    return handles.byHandle.value(handle, nullptr);
}

void ForgetClickableHandle(const CQuilvaneButton* object)
{
    HandleRegister& handles = Register();
    std::function<void(LPARAM)> gone;
    LPARAM handle = 0;
    {
        std::lock_guard guard(handles.lock);
        const auto found = handles.byObject.constFind(object);
        if (found == handles.byObject.constEnd())
            return;
        handle = found.value();
        handles.byHandle.remove(handle);
        handles.byObject.erase(found);
        gone = handles.gone;
    }
    if (gone)
        gone(handle);
}

void SetClickableGoneListener(std::function<void(LPARAM handle)> listener)
{
    HandleRegister& handles = Register();
    std::lock_guard guard(handles.lock);
    handles.gone = std::move(listener);
}
