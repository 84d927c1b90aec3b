#include "AppHarness.h"

#include "app/DevicePermission.h"
#include "app/DriverFactory.h"
#include "drivers/DongleTypes.h"
#include "support/RunAsNobody.h"

#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The text names the node and a remedy that fits its owner, and only for a permission error.
TEST(DevicePermission, RemedyForPermissionErrorsOnly)
{
    const QString node = QStringLiteral("/dev/ttyUSB0");
    const QString byGroup = QStringLiteral("\nNo permission to open /dev/ttyUSB0. Add your user to the group "
                                           "\"dialout\" (sudo adduser $USER dialout) and log in again.");
    const QString byRule = QStringLiteral("\nNo permission to open /dev/ttyUSB0. Give your user access to it (a udev "
                                          "rule with TAG+=\"uaccess\", as the program's 70-quilvane2.rules does for "
                                          "its USB interfaces).");
    struct Case {
        int error;
        const char* group;
        QString text;
    };
    for (const Case& c : {Case{EACCES, "dialout", byGroup}, Case{EPERM, "dialout", byGroup},
                          Case{EACCES, "root", byRule}, Case{EACCES, "", byRule}, Case{0, "dialout", {}},
                          Case{EBUSY, "dialout", {}}, Case{ENOENT, "dialout", {}}}) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(DevicePermissionText(node, c.error, QString::fromLatin1(c.group)), c.text);
    }
}

constexpr char kNodeVariable[] = "QVN4_TEST_UNREADABLE_NODE";

// The failure box of a slot of that type opened on the node; empty when none was shown.
QString FailureBox(const QString& node, DWORD type)
{
    CAppHarness h;
    h.app.SetDriverFactory(CreateDongleDriver);
    DONGLE_SLOT& slot = h.app.m_aDongleSlots[1];
    slot = DONGLE_SLOT();
    slot.Type = type;
    slot.Port = node;
    h.app.OpenDongleSlot(1, false);
    return h.shell->boxes.isEmpty() ? QString() : h.shell->boxes.last().text;
}

// Whether a serial slot's box names the node and the remedy for its owner, whichever failure status the
// driver reports; a box that does not is written to stderr.
bool BoxesNameTheRemedy(const QString& node)
{
    const QString expected = DevicePermissionText(node, EACCES, NodeGroup(node));
    bool named = !expected.isEmpty();
    for (const DWORD type : {DWORD(DTYPE_SPECIAL), DWORD(DTYPE_CM11A)}) {
        const QString box = FailureBox(node, type);
        if (!box.contains(expected)) {
            std::fprintf(stderr, "type %u on %s: \"%s\"\n", unsigned(type), qPrintable(node), qPrintable(box));
            named = false;
        }
    }
    return named;
}

// A serial slot whose node the user may not open says so, naming the node and the remedy.
TEST(DevicePermission, UnreadablePtyIsNamedWithTheRemedy)
{
    QByteArray node = qgetenv(kNodeVariable);
    int master = -1, slave = -1;
    if (node.isEmpty()) {
        char name[256] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        node = name;
        ASSERT_EQ(::chmod(name, 0), 0);
    }
    if (::geteuid() == 0)
        EXPECT_EQ(RunTestAsNobody("DevicePermission.UnreadablePtyIsNamedWithTheRemedy", kNodeVariable, node,
                                  [&] { return BoxesNameTheRemedy(QString::fromLocal8Bit(node)); }),
                  0)
            << "the run as nobody failed; its output is above";
    else
        EXPECT_TRUE(BoxesNameTheRemedy(QString::fromLocal8Bit(node)));
    if (master >= 0) {
        ::close(slave);
        ::close(master);
    }
}

} // namespace
