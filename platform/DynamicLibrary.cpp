/*
 * Loads a library through QLibrary, first letting go of the one held.
 */
#include "platform/DynamicLibrary.h"

bool CDynamicLibrary::Load(const QString& nameOrPath)
{
    Unload();
    m_library.setFileName(nameOrPath);
    return m_library.load();
}

void CDynamicLibrary::Unload()
{
    if (m_library.isLoaded())
        m_library.unload();
}
