/*
 * Hands out numbers that stand for buttons and devices, so a holder can ask later whether the
 * object is still there. Two registers, one per type, each keep a pair of maps in step under a
 * lock. Handles count up from 1 and are not reused, so a stale one resolves to null and not to a
 * newer object. An object must be forgotten before its memory is freed, or its handle would go on
 * yielding the old pointer.
 */
#include "panels/ClickableHandle.h"

#include <QHash>
#include <QList>
#include <mutex>

namespace
{

// Only objects that were ever named are kept here.
template <class T> class HandleRegister
{
public:
    LPARAM HandleOf(T* object)
    {
        if (!object)
            return 0;
        std::lock_guard guard(m_lock);
        // Indexing adds an entry of 0 for an object not yet named, and 0 is no valid handle, so it
        // marks the entry as new.
        LPARAM& handle = m_byObject[object];
        if (handle == 0) {
            handle = ++m_lastHandle;
            m_byHandle.insert(handle, object);
        }
        return handle;
    }

    T* ObjectOf(LPARAM handle)
    {
        std::lock_guard guard(m_lock);
        return m_byHandle.value(handle, nullptr);
    }

    // Told after the object's handle resolves to null, on the forgetting thread.
    void Forget(const T* object)
    {
        QList<std::function<void(LPARAM)>> gone;
        LPARAM handle = 0;
        {
            std::lock_guard guard(m_lock);
            const auto found = m_byObject.constFind(object);
            if (found == m_byObject.constEnd())
                return;
            handle = found.value();
            m_byHandle.remove(handle);
            m_byObject.erase(found);
            // Copied under the lock and called after it is released, because std::mutex is not
            // recursive and a listener may call back into this register.
            gone = m_gone.values();
        }
        for (const auto& listener : gone)
            listener(handle);
    }

    void SetGoneListener(const void* owner, std::function<void(LPARAM)> listener)
    {
        std::lock_guard guard(m_lock);
        // One listener per owner: a second call replaces the first, an empty function removes it.
        if (listener)
            m_gone.insert(owner, std::move(listener));
        else
            m_gone.remove(owner);
    }

private:
    std::mutex m_lock;
    LPARAM m_lastHandle = 0;
    QHash<const T*, LPARAM> m_byObject;
    QHash<LPARAM, T*> m_byHandle;
    QHash<const void*, std::function<void(LPARAM)>> m_gone;
};

HandleRegister<CQuilvaneButton>& Clickables()
{
    static HandleRegister<CQuilvaneButton> handles;
    return handles;
}

HandleRegister<CIRDevice>& Devices()
{
    static HandleRegister<CIRDevice> handles;
    return handles;
}

} // namespace

LPARAM ClickableHandle(CQuilvaneButton* object)
{
    return Clickables().HandleOf(object);
}

CQuilvaneButton* ClickableFromHandle(LPARAM handle)
{
    return Clickables().ObjectOf(handle);
}

void ForgetClickableHandle(const CQuilvaneButton* object)
{
    Clickables().Forget(object);
}

void SetClickableGoneListener(const void* owner, std::function<void(LPARAM handle)> listener)
{
    Clickables().SetGoneListener(owner, std::move(listener));
}

LPARAM DeviceHandle(CIRDevice* device)
{
    return Devices().HandleOf(device);
}

CIRDevice* DeviceFromHandle(LPARAM handle)
{
    return Devices().ObjectOf(handle);
}

void ForgetDeviceHandle(const CIRDevice* device)
{
    Devices().Forget(device);
}
