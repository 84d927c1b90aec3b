#pragma once
// The application's keystroke engine as start-up starts it and shutdown stops it; buttons and the keyboard
// action dialog reach the running one through KeyEngine().
#include "app/AppShell.h"
#include "drivers/KeyEvent_IO.h"

#include <memory>

class CAppKeyEngine : public IKeyEngine
{
public:
    // engine: null takes one on the X server.
    explicit CAppKeyEngine(std::unique_ptr<CKeyEvent_IO> engine = nullptr);
    ~CAppKeyEngine() override;
    CAppKeyEngine(const CAppKeyEngine&) = delete;
    CAppKeyEngine& operator=(const CAppKeyEngine&) = delete;

    void Init(CDynamicLibrary* pKeyRecordLib) override;
    void Stop() override;

private:
    std::unique_ptr<CKeyEvent_IO> m_engine;
};

// The engine between start-up and shutdown; null outside. User-interface thread.
CKeyEvent_IO* KeyEngine();
