/*
 * Runs CGCITACH_NET against a fake gateway on a real TCP socket and checks connecting, the
 * connector table, line reading, answer counting and reconnecting. The fixture owns both ends:
 * m_gateway plays the device and m_net is the driver under test. Most tests script the gateway
 * first and then call Connect, because connecting is when the driver asks for version, devices and
 * connector modes. After that, text pushed with Send comes back through Read, WaitResponse or
 * CountResponses, which all draw on the same incoming text, so what one call takes is gone for the
 * next.
 */
#include "drivers/GCITACH_NET.h"

#include "fakes/FakeItach.h"
#include "support/QtPrinters.h"

#include <QList>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// GoogleTest finds PrintTo through the namespace of the printed type, so this has to stay outside
// the unnamed namespace below; inside it, a failed table comparison would print raw bytes.
inline void PrintTo(const ITACH_CONNECTOR& c, std::ostream* os)
{
    *os << "{" << c.nModule << ":" << c.nConnector << " mode " << c.nMode << "}";
}

namespace
{

using Ms = std::chrono::milliseconds;

// Gives the used part of the table as a list, so that a test can compare its length, order and
// contents in one step.
QList<ITACH_CONNECTOR> TableOf(const CGCITACH_NET& net)
{
    // The table is held in one local, so that both iterators below belong to the same container.
    const ITACH_CONNECTOR_TABLE table = net.Connectors();
    return QList<ITACH_CONNECTOR>(table.begin(), table.begin() + net.ConnectorCount());
}

class GCITACH_NET_Test : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on against a
    // gateway that could not take its port.
    void SetUp() override { ASSERT_TRUE(m_gateway.IsListening()); }

    // ASSERT_EQ leaves just this helper when it fails: the calling test records the failure but
    // carries on with its next line.
    void Connect() { ASSERT_EQ(m_net.Connect(m_gateway.Address()), ITACH_CONNECTED); }

    // Reads one line with a buffer; the status and the text.
    std::pair<int, QByteArray> Read(int timeoutMs = 5000, int size = kItachLineSize)
    {
        // The filler is not zero, so the check for a closing zero passes only if ReadLine wrote
        // one itself.
        QByteArray buffer(size, '\xAA');
        int length = -1;
        const int status = m_net.ReadLine(buffer.data(), size, &length, timeoutMs);
        // The terminator is expected after a whole or a cut line; comparing length with size first
        // keeps the index inside the buffer.
        if ((status == ITACH_LINE_READ || status == ITACH_LINE_CUT) && length < size) {
            EXPECT_EQ(buffer[length], '\0');
        }
        // A length still at -1 becomes 0, so a status that brings no line comes with an empty
        // text.
        return {status, buffer.left(qMax(length, 0))};
    }

    // Waits until the gateway's text has come, leaving it unread.
    void WaitForText()
    {
        // A null buffer makes ReadLine report a line without taking it. Tests that go on with
        // waits of 1 ms need this, as the text might otherwise still be on its way.
        int length = 0;
        ASSERT_EQ(m_net.ReadLine(nullptr, 0, &length, 5000), ITACH_LINE_READ);
    }

    // Closes the gateway's side and gives its close time to reach this side.
    void DropLink()
    {
        m_gateway.DropClient();
        std::this_thread::sleep_for(Ms(200));
    }

    // Declared before m_net and therefore destroyed after it: the driver goes away while its
    // gateway still exists.
    CFakeItach m_gateway;
    CGCITACH_NET m_net;
};

TEST_F(GCITACH_NET_Test, ConnectReadsVersionDevicesAndModes)
{
    Connect();
    EXPECT_TRUE(m_net.IsConnected());
    EXPECT_EQ(m_net.Version(), (std::array<int, 3>{710, 1005, 5}));
    EXPECT_EQ(TableOf(m_net), (QList<ITACH_CONNECTOR>{{1, 1, 1}, {1, 2, 1}, {1, 3, 1}}));
    // The entry after the three in use carries module -1, the mark of an unused place.
    EXPECT_EQ(m_net.Connectors()[3].nModule, -1);
    // The comparison includes the order: version, devices, then one question for each listed
    // connector.
    EXPECT_EQ(m_gateway.Lines(),
              (QList<QByteArray>{"getversion", "getdevices", "get_IR,1:1", "get_IR,1:2", "get_IR,1:3"}));
}

TEST_F(GCITACH_NET_Test, VersionAfterItsPrefix)
{
    // Both commas and hyphens part the numbers, and the 0 belongs to the prefix, so the three
    // values are 3, 1 and 12 and not 0, 3 and 1.
    m_gateway.SetVersion("version,0,3,1-12");
    Connect();
    EXPECT_EQ(m_net.Version(), (std::array<int, 3>{3, 1, 12}));
}

struct TableCase {
    const char* name;
    QList<QByteArray> devices;
    // A connector without an entry here gets the fake's standard answer, which comes out as mode
    // 1.
    QList<std::pair<QByteArray, QByteArray>> modes; // get_IR answers by connector
    // In the expected modes a sensor is 0, a plain IR output 1 and a blaster 2. A tri-port blaster
    // gives 1, 1 and 2 for its three outputs.
    QList<ITACH_CONNECTOR> table;
    // This can differ from the table size. A tri-port answer adds two entries without further
    // questions, and an entry removed after an error answer was still asked about.
    int asked; // get_IR lines sent
};

class GCITACH_NET_TableTest : public GCITACH_NET_Test, public ::testing::WithParamInterface<TableCase>
{
};

TEST_P(GCITACH_NET_TableTest, TableComesOutRight)
{
    const TableCase& c = GetParam();
    // The answers must be in place before Connect, which reads them all.
    m_gateway.SetDevices(c.devices);
    for (const auto& [connector, answer] : c.modes)
        m_gateway.SetConnectorAnswer(connector, answer);
    Connect();
    EXPECT_EQ(TableOf(m_net), c.table);
    // The number of questions shows what the table cannot: that connectors pushed out by the limit
    // of twelve are not asked about.
    EXPECT_EQ(m_gateway.LinesStartingWith("get_IR,").size(), c.asked);
}

// The counts add up to 3 + 3 + 3 + 1 + 2 = 12, a full table. When 4:1 turns out to be a tri-port
// it grows to three entries, 9 + 3 = 12, and both connectors of module 5 fall out before their
// turn. That leaves 10 questions.
const QList<QByteArray> kTwelveConnectors{"device,1,3 IR", "device,2,3 IR", "device,3,3 IR", "device,4,1 IR",
                                          "device,5,2 IR"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Gateways, GCITACH_NET_TableTest,
    ::testing::Values(
        TableCase{"SensorStaysWithModeZero", {"device,1,3 IR"}, {{"1:3", "IR,1:3,SENSOR"}},
                  {{1, 1, 1}, {1, 2, 1}, {1, 3, 0}}, 3},
        TableCase{"BlasterOutput", {"device,1,3 IR"}, {{"1:2", "IR,1:2,IR_BLASTER"}},
                  {{1, 1, 1}, {1, 2, 2}, {1, 3, 1}}, 3},
        TableCase{"NotAnIrAnswerRemovesTheEntry", {"device,1,3 IR"}, {{"1:2", "ERR_01"}},
                  {{1, 1, 1}, {1, 3, 1}}, 3},
        TableCase{"OnlyIrModulesWithConnectors",
                  {"device,0,0 ETHERNET", "device,1,2 SERIAL", "device,2,0 IR", "device,3,2 IR"}, {},
                  {{3, 1, 1}, {3, 2, 1}}, 2},
        TableCase{"TriPortBlasterOfTheOnlyModule", {"device,0,0 ETHERNET", "device,1,1 IR"},
                  {{"1:1", "IR,1:1,IRTRIPORT_BLASTER"}},
                  {{1, 1, 1}, {1, 2, 1}, {1, 3, 2}}, 1},
        TableCase{"TriPortExpandsInItsOwnPlace", {"device,1,2 IR", "device,2,1 IR", "device,3,1 IR"},
                  {{"2:1", "IR,2:1,IRTRIPORT"}, {"3:1", "IR,3:1,IR_BLASTER"}},
                  {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1}, {3, 1, 2}}, 4},
        TableCase{"TriPortNearTheEndStopsAtTwelve", kTwelveConnectors, {{"4:1", "IR,4:1,IRTRIPORT"}},
                  {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1},
                   {3, 1, 1}, {3, 2, 1}, {3, 3, 1}, {4, 1, 1}, {4, 2, 1}, {4, 3, 1}}, 10},
        TableCase{"AtMostTwelveConnectorsListed", {"device,1,8 IR", "device,2,8 IR"}, {},
                  {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1},
                   {1, 7, 1}, {1, 8, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1}, {2, 4, 1}}, 12}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Answers that arrive together, and answers that arrive in pieces, come out one line each.
class GCITACH_NET_PiecesTest : public GCITACH_NET_Test, public ::testing::WithParamInterface<int>
{
};

// Whatever way the text is cut, the table must be the same. The SENSOR_NOTIFY answer also shows
// that this kind of sensor gets mode 0.
TEST_P(GCITACH_NET_PiecesTest, DevicesReadWhateverTheReads)
{
    m_gateway.SetDevices({"device,0,0 ETHERNET", "device,1,1 IR", "device,2,2 IR"});
    m_gateway.SetConnectorAnswer("2:2", "IR,2:2,SENSOR_NOTIFY");
    m_gateway.SetPieceSize(GetParam());
    Connect();
    EXPECT_EQ(TableOf(m_net), (QList<ITACH_CONNECTOR>{{1, 1, 1}, {2, 1, 1}, {2, 2, 0}}));
}

// The line device,1,1 IR has 13 characters and device,0,0 ETHERNET has 19, so 6 is shorter than
// both and 17 lies between them. The cuts thus fall at different places in the lines.
INSTANTIATE_TEST_SUITE_P(PieceSizes, GCITACH_NET_PiecesTest, ::testing::Values(0, 6, 17));

TEST_F(GCITACH_NET_Test, NoIrOutputIsNotUsable)
{
    // The first gateway has no IR module; the second has one whose single connector is a sensor. A
    // sensor keeps its place in the table with mode 0 but does not count as an output.
    for (const QList<QByteArray>& devices :
         {QList<QByteArray>{"device,0,0 ETHERNET", "device,1,2 RELAY"}, QList<QByteArray>{"device,1,1 IR"}}) {
        m_gateway.SetDevices(devices);
        m_gateway.SetConnectorAnswer("1:1", "IR,1:1,SENSOR");
        EXPECT_EQ(m_net.Connect(m_gateway.Address()), ITACH_NOT_USABLE);
        EXPECT_FALSE(m_net.IsConnected());
    }
}

TEST_F(GCITACH_NET_Test, SilentGatewayIsNotUsable)
{
    for (const QByteArray silent : {"getversion", "getdevices"}) {
        // The word is captured by value, because the gateway keeps the handler after the loop
        // variable is gone. Returning nullopt leaves the line to the usual answers, so in the
        // second round the version is answered and the silence starts at getdevices.
        m_gateway.SetHandler([silent](const QByteArray& line) -> std::optional<QByteArray> {
            if (line == silent)
                return QByteArray();
            return std::nullopt;
        });
        EXPECT_EQ(m_net.Connect(m_gateway.Address()), ITACH_NOT_USABLE) << silent.constData();
        EXPECT_FALSE(m_net.IsConnected());
    }
}

TEST_F(GCITACH_NET_Test, GatewayHangingUpAtOnceIsNotUsable)
{
    m_gateway.SetHangUp(CFakeItach::HangUp::OnAccept);
    EXPECT_EQ(m_net.Connect(m_gateway.Address()), ITACH_NOT_USABLE);
    EXPECT_FALSE(m_net.IsConnected());
    // The link was accepted once and then dropped: that is reported as not usable, not as no
    // connection, and Connect does not try again.
    EXPECT_EQ(m_gateway.Connections(), 1);
}

// A literal address, alone or with the gateway's own port; never a host name (it would need a lookup) nor another
// port, even where that host has the gateway.
TEST_F(GCITACH_NET_Test, OnlyLiteralAddressesAreConnected)
{
    const QString gateway = m_gateway.Address();
    for (const QString& address :
         {QStringLiteral("localhost"), QStringLiteral("localhost:4998"), QStringLiteral("itach.local"), QString(),
          QStringLiteral("1.2.3.4.5"), gateway + ":49980"}) {
        // The last address begins like the one with the right port, so a check that compared just
        // the start of the port text would let it through.
        EXPECT_EQ(m_net.Connect(address), ITACH_NO_CONNECTION) << address.toStdString();
        EXPECT_FALSE(m_net.IsConnected());
    }
    // A count of zero shows that the refusal comes before any connection is made, also for
    // localhost.
    EXPECT_EQ(m_gateway.Connections(), 0);
    for (const QString& address : {gateway, gateway + ":4998"}) {
        EXPECT_EQ(m_net.Connect(address), ITACH_CONNECTED) << address.toStdString();
        // Host gives back the text as typed, including the port.
        EXPECT_EQ(m_net.Host(), address);
    }
    // The second Connect opens a link of its own although the first was still up.
    EXPECT_EQ(m_gateway.Connections(), 2);
}

TEST_F(GCITACH_NET_Test, NobodyListeningIsNoConnection)
{
    QString address;
    {
        // The fake lives just long enough to give an address. Once it is destroyed nothing listens
        // there, and the system refuses the connection at once instead of letting it time out.
        CFakeItach gone;
        address = gone.Address();
    }
    EXPECT_EQ(m_net.Connect(address), ITACH_NO_CONNECTION);
    EXPECT_FALSE(m_net.IsConnected());
    EXPECT_EQ(m_net.Failure(), QStringLiteral("Address %1, port 4998: Connection refused").arg(address));
}

// A failed connection keeps the address and the reason for the user; a good one clears them.
TEST_F(GCITACH_NET_Test, AFailureSaysWhereAndWhy)
{
    EXPECT_EQ(m_net.Connect("itach.local"), ITACH_NO_CONNECTION);
    EXPECT_EQ(m_net.Failure(),
              "Address itach.local, port 4998: not an IPv4 address (host names are not looked up)");
    // A wrong port, an empty port and a doubled colon all lead to the message about the port, not
    // to the one about host names.
    for (const QString& address :
         {m_gateway.Address() + ":80", m_gateway.Address() + ":", m_gateway.Address() + "::4998"}) {
        EXPECT_EQ(m_net.Connect(address), ITACH_NO_CONNECTION) << address.toStdString();
        EXPECT_EQ(m_net.Failure(),
                  QStringLiteral("Address %1, port 4998: the gateway listens on port 4998 only: type the address alone")
                      .arg(address));
    }
    EXPECT_EQ(m_net.Connect(m_gateway.Address() + ":4998"), ITACH_CONNECTED) << "its own port typed with it";
    Connect();
    EXPECT_EQ(m_net.Failure(), "");
    // Here the link itself comes up but the gateway has no IR output; the reason is kept in this
    // case too, with the same address and port in front.
    m_gateway.SetDevices({"device,0,0 ETHERNET", "device,1,2 RELAY"});
    EXPECT_EQ(m_net.Connect(m_gateway.Address()), ITACH_NOT_USABLE);
    EXPECT_EQ(m_net.Failure(), QStringLiteral("Address %1, port 4998: no IR gateway with an IR output answered there")
                                   .arg(m_gateway.Address()));
}

// A listener whose queue of connections is full, so that further connection requests go unanswered.
class CFullListener
{
public:
    // Linux lets one connection wait even with a backlog of 0. The constructor makes that one
    // itself and never accepts it, so the next request finds the queue full.
    CFullListener()
    {
        // The call also fills m_address; a negative result means that no listener could be set up.
        m_listen = ListenOnItachPort(m_address, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(kItachTcpPort);
        ::inet_pton(AF_INET, m_address.toLatin1().constData(), &peer.sin_addr);
        // Being non-blocking, the connect below returns at once and the poll limits the wait to
        // five seconds.
        m_fill = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(m_fill, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        pollfd connected{m_fill, POLLOUT, 0};
        // The flags must equal POLLOUT exactly, because a failed connect reports error flags
        // beside it.
        m_full = ::poll(&connected, 1, 5000) == 1 && connected.revents == POLLOUT;
    }
    ~CFullListener()
    {
        ::close(m_fill);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool IsFull() const { return m_listen >= 0 && m_full; }
    QString Address() const { return m_address; }

private:
    QString m_address;
    int m_listen = -1;
    int m_fill = -1;
    bool m_full = false;
};

TEST_F(GCITACH_NET_Test, UnansweredConnectGivesUpAfterFiveSeconds)
{
    CFullListener full;
    // Without a full queue the connect would succeed and the timing below would mean nothing.
    ASSERT_TRUE(full.IsFull());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_net.Connect(full.Address()), ITACH_NO_CONNECTION);
    // The 100 ms below five seconds leave room for timer tolerance. There is no upper bound, so a
    // slow machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(4900));
    EXPECT_FALSE(m_net.IsConnected());
}

TEST_F(GCITACH_NET_Test, SendCommandReadsItsAnswerLine)
{
    Connect();
    char answer[64];
    // The result is the length of the answer without its line end: IR Learner Disabled has 19
    // characters.
    EXPECT_EQ(m_net.SendCommand("stop_IRL\r", answer, sizeof answer), 19);
    EXPECT_STREQ(answer, "IR Learner Disabled");
    EXPECT_TRUE(m_net.GotReply());

    // Silence gives 0 as well, and GotReply tells it apart from a reply.
    m_gateway.SetSendirAnswer(CFakeItach::SendirAnswer::Silent);
    EXPECT_EQ(m_net.SendCommand("sendir,1:1,7,38000,1,1,20,20\r", answer, sizeof answer), 0);
    EXPECT_FALSE(m_net.GotReply());
    EXPECT_EQ(m_net.SendCommand("sendir,1:1,8,38000,1,1,20,20\r", nullptr, 0), 0);
    // The gateway may take in the line after SendCommand has returned, hence the wait.
    EXPECT_TRUE(m_gateway.WaitForLines("sendir,1:1,8,", 1));
}

TEST_F(GCITACH_NET_Test, ReadLineSplitsAtEveryLineEnd)
{
    Connect();
    // The text mixes all three line ends: CR, CR LF and LF. The empty line between the two CR LF
    // pairs is swallowed, so three reads empty the text.
    m_gateway.Send("completeir,1:1,1\rbusyIR,1:2,2\r\n\r\nERR_1:3,3\n");
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray("completeir,1:1,1")));
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray("busyIR,1:2,2")));
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray("ERR_1:3,3")));
    EXPECT_EQ(Read(20).first, ITACH_LINE_NONE);
}

TEST_F(GCITACH_NET_Test, LineInPiecesIsJoined)
{
    Connect();
    // Set after Connect, so that just this text is cut. Its 17 bytes come in five pieces, and the
    // last one holds nothing but the line end.
    m_gateway.SetPieceSize(4);
    m_gateway.Send("completeir,1:1,1\r");
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray("completeir,1:1,1")));
}

TEST_F(GCITACH_NET_Test, PartLineWaitsForItsRest)
{
    Connect();
    m_gateway.Send("comple");
    // Text without a line end is reported as partial and kept; the next read puts comple and
    // teir,1:1,1 together.
    EXPECT_EQ(Read(5000).first, ITACH_LINE_PARTIAL);
    m_gateway.Send("teir,1:1,1\r");
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray("completeir,1:1,1")));
}

TEST_F(GCITACH_NET_Test, LineWithoutBufferStaysForTheNextRead)
{
    Connect();
    m_gateway.Send("IR Learner Enabled\r");
    int length = 0;
    EXPECT_EQ(m_net.ReadLine(nullptr, 0, &length, 5000), ITACH_LINE_READ);
    EXPECT_EQ(length, 18);
    // A second look with no waiting time still finds the line, so looking does not use it up.
    EXPECT_EQ(m_net.ReadLine(nullptr, 0, &length, 0), ITACH_LINE_READ);
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray("IR Learner Enabled")));
}

TEST_F(GCITACH_NET_Test, LineTooLongForTheBufferIsCut)
{
    Connect();
    m_gateway.Send("completeir,1:1,1\rnext\r");
    // A buffer of 5 holds four characters and the closing zero. The rest of that line is dropped,
    // so the next read starts at next.
    EXPECT_EQ(Read(5000, 5), std::make_pair(ITACH_LINE_CUT, QByteArray("comp")));
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray("next")));
}

TEST_F(GCITACH_NET_Test, TextWithoutLineEndIsTakenInPieces)
{
    Connect();
    // Two reads must share the 3000 characters without loss, and neither counts as cut. This works
    // for a kItachLineSize from 1501 to 3000; outside that range the text would need a different
    // number of reads.
    m_gateway.Send(QByteArray(3000, 'x') + '\r');
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray(kItachLineSize - 1, 'x')));
    EXPECT_EQ(Read(), std::make_pair(ITACH_LINE_READ, QByteArray(3000 - kItachLineSize + 1, 'x')));
}

TEST_F(GCITACH_NET_Test, ClosedLinkFailsTheReadAfterItsLines)
{
    Connect();
    m_gateway.Send("busyIR,1:1,1\r");
    ASSERT_EQ(Read().first, ITACH_LINE_READ);
    DropLink();
    // The line was taken before the drop, so nothing is left to read and the closed link shows as
    // a failure rather than as no line.
    EXPECT_EQ(Read().first, ITACH_LINE_FAILED);
}

TEST_F(GCITACH_NET_Test, AnswersAreTakenOneAtATime)
{
    Connect();
    // Error lines and ok are skipped. The last line holds two answers, and each needs its own
    // call, which gives complete, busy, complete, complete and then none.
    m_gateway.Send("ERR_1:1,1\rcompleteir,1:1,2\rbusyIR,1:2,3\rok\rcompleteir,1:3,4 completeir,1:3,5\r");
    WaitForText();
    EXPECT_EQ(m_net.WaitResponse(1), ITACH_ANSWER_COMPLETE);
    EXPECT_EQ(m_net.WaitResponse(1), ITACH_ANSWER_BUSY);
    EXPECT_EQ(m_net.WaitResponse(1), ITACH_ANSWER_COMPLETE);
    EXPECT_EQ(m_net.WaitResponse(1), ITACH_ANSWER_COMPLETE);
    EXPECT_EQ(m_net.WaitResponse(3), ITACH_ANSWER_NONE);
}

TEST_F(GCITACH_NET_Test, ErrorAnswersAreNotCounted)
{
    Connect();
    m_gateway.Send("ERR_1:1,1\rERR_1:2,2 completeir\rcompleteir,1:3,3\rbusyIR,1:1,4\r");
    WaitForText();
    // Words are counted, not lines: the completeir behind the second error, the plain completeir
    // and the busyIR make 3. The call takes them, so the next one finds 0.
    EXPECT_EQ(m_net.CountResponses(1), 3);
    EXPECT_EQ(m_net.CountResponses(2), 0);
}

// The command that found the link dropped goes out on the new link, and its answer is read there.
TEST_F(GCITACH_NET_Test, FailedSendReconnectsAndSendsAgain)
{
    Connect();
    DropLink();
    EXPECT_EQ(m_net.SendCommand("sendir,1:1,1,38000,1,1,20,20\r", nullptr, 0), 0);
    EXPECT_TRUE(m_net.IsConnected());
    EXPECT_EQ(m_gateway.Connections(), 2);
    // The new link repeats the whole opening dialogue before the command goes out again.
    EXPECT_EQ(m_gateway.LinesStartingWith("getversion").size(), 2);
    EXPECT_TRUE(m_gateway.WaitForLines("sendir,1:1,1,", 1));
    EXPECT_EQ(m_net.WaitResponse(100), ITACH_ANSWER_COMPLETE);
}

TEST_F(GCITACH_NET_Test, FailedReconnectLeavesTheLinkClosed)
{
    Connect();
    // Set after Connect, so the first link works and just the reconnection is cut off.
    m_gateway.SetHangUp(CFakeItach::HangUp::OnAccept);
    DropLink();
    EXPECT_EQ(m_net.SendCommand("sendir,1:1,1,38000,1,1,20,20\r", nullptr, 0), ITACH_SEND_FAILED);
    EXPECT_FALSE(m_net.IsConnected());
    // One reconnection is tried and no more; when it fails the command is given up.
    EXPECT_EQ(m_gateway.Connections(), 2);
}

} // namespace
