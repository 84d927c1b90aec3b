/*
 * Takes the key engine through start-up, one queued action and shutdown, on a fake desktop and
 * clock.
 */
#include "app/Configuration.h"
#include "app/KeyEngine.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeyDesktop.h"
#include "panels/ButtonHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace
{

// The buttons' keyboard actions reach the engine only while it runs, between start-up and shutdown.
TEST(AppKeyEngine, ButtonsQueueToTheRunningEngineOnly)
{
    CConfiguration config; // the buttons' host
    CFakeClock clock;
    auto fake = std::make_unique<CFakeKeyDesktop>();
    // The reference is taken before the move below empties the pointer; the object itself stays
    // where it is, so it can still be inspected.
    CFakeKeyDesktop& desktop = *fake;
    desktop.windows = {{5, 5, "/usr/bin/editor", "Editor"}};
    auto owned = std::make_unique<CKeyEvent_IO>(std::move(fake), clock);
    CKeyEvent_IO& engine = *owned;
    CAppKeyEngine app(std::move(owned));

    KEY_ACTION action;
    action.m_strProgram = action.m_strExePath = "/usr/bin/editor";
    action.m_adwKeys = {0x41};
    EXPECT_EQ(KeyEngine(), nullptr);
    EXPECT_FALSE(ButtonHost().QueueKeyAction(&action)) << "before start-up";

    app.Init(nullptr);
    EXPECT_EQ(KeyEngine(), &engine);
    EXPECT_TRUE(ButtonHost().QueueKeyAction(&action));
    QElapsedTimer waited;
    waited.start();
    // The engine needs the event loop to work off its queue. The limit is 30 seconds of real time,
    // so a stuck engine fails the test instead of hanging it.
    while (!engine.IsIdle() && waited.elapsed() < 30000)
        QCoreApplication::processEvents();
    // One key, 0x41, leaves two entries on the desktop.
    EXPECT_EQ(desktop.Keys().size(), 2u);

    app.Stop();
    EXPECT_EQ(KeyEngine(), nullptr);
    EXPECT_FALSE(ButtonHost().QueueKeyAction(&action)) << "after shutdown";
}

} // namespace
