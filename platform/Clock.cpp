#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace
{

class CSystemClock : public IClock
{
public:
    DWORD GetTickCount() override
    {
        using namespace std::chrono;
        return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void Sleep(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

IClock& SystemClock()
{
    static CSystemClock clock;
    return clock;
}
