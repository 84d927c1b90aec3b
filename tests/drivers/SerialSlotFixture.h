#pragma once
// The set-up shared by the tests of drivers on a serial port: a registry of the test's own, a pseudo-terminal
// playing the device and a slot of the driver's type on it. A derived fixture closes its driver in its
// TearDown before calling this one's.
#include "drivers/DongleSlot.h"
#include "support/PtyPeer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class CSerialSlotFixture : public testing::Test
{
protected:
    CSerialSlotFixture(DWORD type, LONG rxStop) : m_type(type), m_rxStop(rxStop) {}

    void SetUp() override
    {
        ASSERT_TRUE(registryDir.isValid());
        qputenv("QVN4_REGISTRY", registryDir.filePath("registry.ini").toUtf8());
        ASSERT_TRUE(peer.IsOpen());
        slot.Type = m_type;
        slot.Port = peer.DevicePath();
        slot.RXMode = 1;
        slot.RXStop = m_rxStop;
        slot.TXLoBand = 206;
        slot.TXHiBand = 144;
        slot.Debloom = slot.PrePad = 0;
    }
    void TearDown() override { qunsetenv("QVN4_REGISTRY"); }

    QTemporaryDir registryDir;
    CPtyPeer peer;
    DONGLE_SLOT slot;

private:
    DWORD m_type;
    LONG m_rxStop;
};
