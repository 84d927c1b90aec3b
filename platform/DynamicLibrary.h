#pragma once
// A shared library loaded at run time by name or path; every entry point is optional.
#include <QLibrary>
#include <QString>

class CDynamicLibrary
{
public:
    CDynamicLibrary() = default;
    // The library stays loaded: QLibrary unloads a file for every object that loaded it, so one object going
    // would pull the code from under the others.
    ~CDynamicLibrary() = default;
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // A bare name ("usb-0.1") is searched as the system does; a path is taken as it is.
    // A versioned name ("libusb-0.1.so.4") may be passed as a path.
    bool Load(const QString& nameOrPath);
    // Unloads the file for every object that loaded it; only for a caller that knows it is the only one.
    void Unload();
    bool IsLoaded() const { return m_library.isLoaded(); }
    QString ErrorString() const { return m_library.errorString(); }

    // The entry point cast to its function type, or nullptr when the library lacks it.
    template <typename Fn> Fn Entry(const char* name)
    {
        return IsLoaded() ? reinterpret_cast<Fn>(m_library.resolve(name)) : nullptr;
    }

private:
    QLibrary m_library;
};
