#pragma once
// A device with one interface slot whose fake driver records what is sent, and the main window's scheduler
// played by hand: what clicking and sending tests share.
#include "ButtonFiles.h"
#include "PanelBuild.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeSendDriver.h"
#include "fakes/QueueDriver.h"
#include "panels/PanelClasses.h"

#include <gtest/gtest.h>

// Clicks the delayed clicks due at host.now, in order of due time and first appended first, as the
// scheduler does; the others stay.
inline void RunDueClicks(FakeButtonHost& host)
{
    auto due = host.delayedClicks;
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.due < b.due; });
    host.delayedClicks.clear();
    for (const auto& event : due) {
        if (event.due > host.now)
            host.delayedClicks.append(event);
        else
            AsClickable(event.object)->Click(CLICK_DIRECT, event.code, 0);
    }
}

class ClickFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        host.devices.append(&device);
        host.dongleSlots[0].Type = DTYPE_IR200L;
        host.dongleSlots[0].pDriver = &driver;
    }

    // A button on the device whose command is named after it.
    CUserButton* Button(const QString& label, DWORD action)
    {
        CUserButton* button = AddButton(device, label);
        button->m_nAction = action;
        button->m_sigCommand.SetName(label);
        return button;
    }
    // Names of the signals that reached the driver, in order.
    QStringList Sent() const
    {
        QStringList sent;
        for (const auto& call : driver.calls)
            sent << call.signal->GetName();
        return sent;
    }
    void RunDue() { RunDueClicks(host); }

    ButtonFileEnvironment env;
    PanelHost host;
    FakeSendDriver driver;
    QueueDriver queueDriver; // outlives the devices that send through it
    CIRDevice device;
};
