/*
 * Keeps one error code per thread, zero until that thread sets one.
 */
#include "platform/LastError.h"

namespace
{

thread_local DWORD t_dwLastError = 0;

} // namespace

DWORD GetLastError()
{
    return t_dwLastError;
}

void SetLastError(DWORD dwError)
{
    t_dwLastError = dwError;
}
