#include "AppHarness.h"

#include "app/DriverFactory.h"
#include "drivers/DongleTypes.h"
#include "platform/WinError.h"

#include "support/FakeUsbBus.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

namespace
{

const QString kGoesOn = QStringLiteral("\nProgram will continue without use of this hardware.");

struct FactoryRow {
    DWORD type;
    DWORD status;
    LONG rxStop;
    LONG debloom;
    LONG prePad;
    const char* name;
    const char* failure; // empty: no box
    const char* detail;  // the line after it: the port and the system's reason
};

void PrintTo(const FactoryRow& row, std::ostream* os)
{
    *os << "type " << row.type << " (" << row.name << ")";
}

// A slot of the type, fresh from construction (Debloom 13, PrePad 18, RXStop 0).
DONGLE_SLOT& FreshSlot(CAppHarness& h, int nSlot, DWORD type, const QString& port = {})
{
    DONGLE_SLOT& slot = h.app.m_aDongleSlots[nSlot];
    slot = DONGLE_SLOT();
    slot.Type = type;
    slot.Port = port;
    return slot;
}

constexpr DWORD kNotBuilt = IOSTATUS_NOT_RECOGNIZED;
const char* const notRecognised = "Dongle not recognized.";
const char* const noPort = "No port set";
const FactoryRow kRows[] = {
    {0, 0, 0, 13, 18, "[None]", "", ""},
    {1, ERROR_FILE_NOT_FOUND, 1000, 13, 18, "Norv-IR Special", "Unknown dongle type.",
     "No port set: No such file or directory"},
    {2, IOSTATUS_PORT_OPEN_FAILED, 600, 0, 0, "Actisys IR200L", "Dongle port open failed.", noPort},
    {3, IOSTATUS_PORT_OPEN_FAILED, 0, 13, 18, "X10 CM11A", "Dongle port open failed.", noPort},
    {4, IOSTATUS_PORT_OPEN_FAILED, 5, 0, 0, "Tira2", "Dongle port open failed.", noPort},
    {5, IOSTATUS_PORT_OPEN_FAILED, 3, 0, 0, "MyBlaster", "Dongle port open failed.", noPort},
    {6, IOSTATUS_PORT_OPEN_FAILED, 5, 0, 0, "UIRT", "Dongle port open failed.", noPort}, // no vendor library
    {7, IOSTATUS_PORT_OPEN_FAILED, 3, 0, 0, "Firefly RF", "Dongle port open failed.", noPort},
    {8, IOSTATUS_PORT_OPEN_FAILED, 5, 0, 0, "ADS IR Blaster", "Dongle port open failed.", noPort},
    {9, IOSTATUS_PORT_OPEN_FAILED, 0, 13, 18, "X10 2414U", "Dongle port open failed.", noPort},
    {10, IOSTATUS_PORT_OPEN_FAILED, 0, 13, 18, "X10 CM15A", "Dongle port open failed.", noPort}, // not plugged in
    {11, IOSTATUS_PORT_OPEN_FAILED, 0, 13, 18, "X10 CM19A", "Dongle port open failed.", noPort},
    {12, IOSTATUS_INIT_FAILED, 5, 0, 0, "IguanaWorks", "Dongle init failed!", noPort},
    {13, IOSTATUS_PORT_OPEN_FAILED, 5, 0, 0, "GC iTach", "Dongle port open failed.", noPort}, // no address
    {14, 0, 5, 0, 0, "Zephtone", "", ""},
    {15, IOSTATUS_PORT_OPEN_FAILED, 0, 0, 0, "Win MCE", "Dongle port open failed.", noPort}, // no service
    {16, DONGLE_UNKNOWN_TYPE, 0, 13, 18, "?????", "Unknown dongle type.", ""},               // no port to speak of
};

class DriverFactoryRow : public testing::TestWithParam<FactoryRow>
{
};

} // namespace

// Each type code through the factory as the program has it: presets, status and what the user is told.
// Types whose drivers are not built yet have none and answer "not recognised"; the serial types fail on a
// port that does not exist, the network gateway without an address, the USB receiver on an empty bus (after
// its four attempts), and the audio output always opens.
TEST_P(DriverFactoryRow, OpensAsTheProgramHasIt)
{
    CFakeUsbBus::UseForProgram();
    CFakeUsbBus bus;
    const FactoryRow& row = GetParam();
    CAppHarness h;
    h.app.SetDriverFactory(CreateDongleDriver);
    const int nSlot = int(row.type % kDongleSlotCount);
    DONGLE_SLOT& slot = FreshSlot(h, nSlot, row.type);

    EXPECT_EQ(h.app.OpenDongleSlot(nSlot, false), row.status) << row.type;

    EXPECT_EQ(slot.dwStatus, row.status) << row.type;
    const bool opened = row.type != 0 && row.status == 0;
    EXPECT_EQ(slot.pDriver != nullptr, opened) << row.type;
    EXPECT_EQ(slot.RXStop, row.rxStop) << row.type;
    EXPECT_EQ(slot.Debloom, row.debloom) << row.type;
    EXPECT_EQ(slot.PrePad, row.prePad) << row.type;
    EXPECT_EQ(h.app.m_nWaitDepth, 0) << row.type;
    const QString title = QStringLiteral("%1 - %2").arg(nSlot).arg(row.name);
    if (!*row.failure) {
        if (!opened) {
            EXPECT_TRUE(h.journal.isEmpty()) << row.type << ": no wait text for an empty slot";
        }
        EXPECT_TRUE(h.shell->boxes.isEmpty()) << row.type;
        h.app.CloseDongleSlot(nSlot, false);
        return;
    }
    EXPECT_EQ(h.journal, QStringList({"wait box open", "wait text Dongle " + title, "box Error: Dongle " + title,
                                      "wait box closed"}))
        << row.type;
    ASSERT_EQ(h.shell->boxes.size(), 1) << row.type;
    const QString detail = *row.detail ? QStringLiteral("\n") + row.detail : QString();
    EXPECT_EQ(h.shell->boxes[0].text, row.failure + detail + kGoesOn) << row.type;
    EXPECT_EQ(h.shell->boxes[0].icon, MsgIcon::Exclamation) << row.type;
    EXPECT_EQ(h.shell->boxes[0].autoCloseMs, 5000) << row.type << ": the box closes itself after 5 s";
}

INSTANTIATE_TEST_SUITE_P(EveryTypeCode, DriverFactoryRow, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FactoryRow>& info) {
                             return "Type" + std::to_string(info.param.type);
                         });

// The X10 USB types open the interface plugged in, and their slot closes it again.
TEST(DriverFactory, X10UsbTypesOpenTheirDevice)
{
    CFakeUsbBus::UseForProgram();
    CFakeUsbBus bus;
    for (const auto& [type, product] : {std::pair<DWORD, quint16>{DTYPE_CM15A, 0x0001}, {DTYPE_CM19A, 0x0002}}) {
        SCOPED_TRACE(type);
        const int device = bus.AddDevice(0x0BC7, product);
        CAppHarness h;
        h.app.SetDriverFactory(CreateDongleDriver);
        DONGLE_SLOT& slot = FreshSlot(h, 1, type);
        EXPECT_EQ(h.app.OpenDongleSlot(1, false), 0u);
        EXPECT_NE(slot.pDriver, nullptr);
        EXPECT_EQ(bus.OpenHandles(device), 1);
        h.app.CloseDongleSlot(1, false);
        EXPECT_EQ(bus.OpenHandles(device), 0);
    }
}

// Whatever the driver's open answers: the presets are written, a failed driver is destroyed unclosed, and the
// box names the failure, the port and, for a system error, the system's reason instead of a bare code.
TEST(DriverFactory, OpenResults)
{
    struct Case {
        DWORD status;
        const char* failure;
    };
    for (const Case& c :
         {Case{0, ""}, Case{IOSTATUS_NOT_RECOGNIZED, "Dongle not recognized.\nPort 192.168.1.70"},
          Case{IOSTATUS_INIT_FAILED, "Dongle init failed!\nPort 192.168.1.70"},
          Case{IOSTATUS_PORT_OPEN_FAILED, "Dongle port open failed.\nPort 192.168.1.70"},
          Case{ERROR_FILE_NOT_FOUND, "Unknown dongle type.\nPort 192.168.1.70: No such file or directory"},
          Case{ERROR_ACCESS_DENIED, "Unknown dongle type.\nPort 192.168.1.70: Permission denied"},
          Case{ERROR_INVALID_HANDLE, "Unknown dongle type.\nPort 192.168.1.70: Bad file descriptor"},
          Case{ERROR_GEN_FAILURE, "Unknown dongle type.\nPort 192.168.1.70: Input/output error"},
          Case{ERROR_INVALID_PARAMETER, "Unknown dongle type.\nPort 192.168.1.70: Invalid argument"},
          Case{1234, "Unknown dongle type.\nPort 192.168.1.70: Unknown error 1234"},
          Case{0x20000004, "Unknown dongle type.\nPort 192.168.1.70"},
          Case{DONGLE_UNKNOWN_TYPE, "Unknown dongle type."}}) {
        CAppHarness h;
        h.SetDriverStatuses({{DWORD(DTYPE_ITACH), c.status}});
        DONGLE_SLOT& slot = FreshSlot(h, 2, DTYPE_ITACH, "192.168.1.70");

        EXPECT_EQ(h.app.OpenDongleSlot(2, false), c.status);

        EXPECT_EQ(slot.dwStatus, c.status);
        EXPECT_EQ(slot.RXStop, 5);
        EXPECT_EQ(slot.Debloom, 0);
        EXPECT_EQ(slot.PrePad, 0);
        EXPECT_EQ(h.journal.value(2), "open driver 13 on port 192.168.1.70");
        if (c.status == 0) {
            EXPECT_NE(slot.pDriver, nullptr);
            EXPECT_TRUE(h.shell->boxes.isEmpty());
            h.app.CloseDongleSlot(2, false);
            EXPECT_EQ(h.journal.mid(3),
                      QStringList({"wait box closed", "close driver 13; " + h.State(), "delete driver 13"}));
            continue;
        }
        EXPECT_EQ(slot.pDriver, nullptr);
        EXPECT_EQ(h.journal.mid(3),
                  QStringList({"delete driver 13", "box Error: Dongle 2 - GC iTach", "wait box closed"}))
            << c.status << ": destroyed without a close, before the box";
        ASSERT_EQ(h.shell->boxes.size(), 1);
        EXPECT_EQ(h.shell->boxes[0].text, c.failure + kGoesOn);
    }
}

// The network gateway's box names the address and why it could not be used, in place of the bare port.
TEST(DriverFactory, TheGatewayBoxNamesTheAddressAndTheReason)
{
    CAppHarness h;
    h.app.SetDriverFactory(CreateDongleDriver);
    FreshSlot(h, 1, DTYPE_ITACH, "nosuch.invalid");

    EXPECT_EQ(h.app.OpenDongleSlot(1, false), IOSTATUS_PORT_OPEN_FAILED);

    ASSERT_EQ(h.shell->boxes.size(), 1);
    EXPECT_EQ(h.shell->boxes[0].text,
              "Dongle port open failed.\nAddress nosuch.invalid, port 4998: not an IPv4 address (host names are not "
              "looked up)" +
                  kGoesOn);
    EXPECT_EQ(h.shell->boxes[0].caption, "Error: Dongle 1 - GC iTach");
}

// "DTypes\<type>" values replace the presets after a successful open only, each where present.
TEST(DriverFactory, TypeOverridesAfterASuccessfulOpen)
{
    CAppHarness h;
    {
        CRegistryKey key = h.Registry().CreateSubKey("DTypes\\13");
        key.SetDword("RXStop", 20);
        key.SetString("PrePad", "7"); // not a number value: ignored
        h.Registry().CreateSubKey("DTypes\\12").SetDword("Debloom", 9);
    }
    h.SetDriverStatuses({{DWORD(DTYPE_ITACH), 0}, {DWORD(DTYPE_IGUANA), IOSTATUS_INIT_FAILED}});

    DONGLE_SLOT& itach = FreshSlot(h, 0, DTYPE_ITACH);
    h.app.OpenDongleSlot(0, false);
    EXPECT_EQ(itach.RXStop, 20);
    EXPECT_EQ(itach.Debloom, 0);
    EXPECT_EQ(itach.PrePad, 0);

    DONGLE_SLOT& iguana = FreshSlot(h, 1, DTYPE_IGUANA);
    h.app.OpenDongleSlot(1, false);
    EXPECT_EQ(iguana.Debloom, 0) << "a failed open keeps the preset";

    h.SetDriverStatuses({{DWORD(DTYPE_ITACH), IOSTATUS_PORT_OPEN_FAILED}});
    h.app.OpenDongleSlot(0, false);
    EXPECT_EQ(itach.RXStop, 5);

    const CRegistryKey stored = h.Registry().CreateSubKey("DTypes\\13");
    EXPECT_EQ(stored.QueryString("PrePad"), std::optional<QString>("7")) << "the program never writes there";
    EXPECT_FALSE(stored.Exists("Debloom"));
}

// A slot switched from type 4 to type 1 keeps the decoder values of the type-4 open; the overrides of
// type 1 still apply.
TEST(DriverFactory, SwitchedTypeKeepsEarlierPresets)
{
    CAppHarness h;
    h.SetDriverStatuses({{DWORD(DTYPE_TIRA2), 0}, {DWORD(DTYPE_SPECIAL), 0}});
    DONGLE_SLOT& slot = FreshSlot(h, 3, DTYPE_TIRA2);
    h.app.OpenDongleSlot(3, false);
    slot.Type = DTYPE_SPECIAL;
    h.app.OpenDongleSlot(3, false);
    EXPECT_EQ(slot.Debloom, 0);
    EXPECT_EQ(slot.PrePad, 0);
    EXPECT_EQ(slot.RXStop, 1000);
    EXPECT_EQ(h.journal.filter("driver").mid(1, 3),
              QStringList({"close driver 4; " + h.State(), "delete driver 4", "open driver 1 on port "}))
        << "reopening closes the earlier driver first";

    h.Registry().CreateSubKey("DTypes\\1").SetDword("PrePad", 18);
    h.app.OpenDongleSlot(3, false);
    EXPECT_EQ(slot.PrePad, 18);
    EXPECT_EQ(slot.Debloom, 0);
}

// Before stand-by every slot is closed but a CM11A's; after it every slot is reopened but that one, whose
// status reads 0 whatever it was.
TEST(DriverFactory, StandByKeepsTheCM11AOpen)
{
    CAppHarness h;
    h.SetDriverStatuses({{DWORD(DTYPE_CM11A), 0}, {DWORD(DTYPE_ITACH), 0}});
    DONGLE_SLOT& cm11a = FreshSlot(h, 0, DTYPE_CM11A);
    DONGLE_SLOT& itach = FreshSlot(h, 1, DTYPE_ITACH);
    h.app.OpenDongleSlot(0, false);
    h.app.OpenDongleSlot(1, false);
    CBase_IO* kept = cm11a.pDriver;
    cm11a.dwStatus = IOSTATUS_INIT_FAILED; // whatever it says now

    h.journal.clear();
    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        h.app.CloseDongleSlot(slot, true);
    EXPECT_EQ(cm11a.pDriver, kept);
    EXPECT_EQ(itach.pDriver, nullptr);
    EXPECT_EQ(itach.dwStatus, 0u) << "a close leaves the status";

    for (int slot = 0; slot < kDongleSlotCount; ++slot)
        EXPECT_EQ(h.app.OpenDongleSlot(slot, true), 0u) << slot;
    EXPECT_EQ(cm11a.pDriver, kept);
    EXPECT_EQ(cm11a.dwStatus, IOSTATUS_INIT_FAILED);
    EXPECT_NE(itach.pDriver, nullptr);
    EXPECT_EQ(h.journal.filter("driver"),
              QStringList({"close driver 13; " + h.State(), "delete driver 13", "open driver 13 on port "}));

    h.app.CloseDongleSlot(0, false);
    EXPECT_EQ(cm11a.pDriver, nullptr) << "every other caller closes it";
}

// Without the settings store the presets stay and nothing is reported.
TEST(DriverFactory, OverridesWithoutASettingsStore)
{
    CAppHarness h;
    h.Registry().CreateSubKey("DTypes\\13").SetDword("RXStop", 20);
    QFile blocker(h.Path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("QVN4_REGISTRY", h.Path("blocked/registry.ini").toUtf8());
    h.SetDriverStatuses({{DWORD(DTYPE_ITACH), 0}});
    DONGLE_SLOT& slot = FreshSlot(h, 0, DTYPE_ITACH);
    EXPECT_EQ(h.app.OpenDongleSlot(0, false), 0u);
    EXPECT_EQ(slot.RXStop, 5);
    EXPECT_TRUE(h.shell->boxes.isEmpty());
}
