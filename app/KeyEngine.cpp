/*
 * Owns the keystroke engine and publishes it through one global pointer, set by Init and cleared
 * by Stop, which the destructor also calls.
 */
#include "app/KeyEngine.h"

namespace
{
CKeyEvent_IO* g_pRunning = nullptr;
} // namespace

CAppKeyEngine::CAppKeyEngine(std::unique_ptr<CKeyEvent_IO> engine)
    : m_engine(engine ? std::move(engine) : std::make_unique<CKeyEvent_IO>())
{
}

CAppKeyEngine::~CAppKeyEngine()
{
    Stop();
}

void CAppKeyEngine::Init(CDynamicLibrary* pKeyRecordLib)
{
    m_engine->Init(pKeyRecordLib);
    g_pRunning = m_engine.get();
}

void CAppKeyEngine::Stop()
{
    // Another object's engine may have been published since, and must stay so.
    if (g_pRunning == m_engine.get())
        g_pRunning = nullptr;
    m_engine->Stop();
}

CKeyEvent_IO* KeyEngine()
{
    return g_pRunning;
}
