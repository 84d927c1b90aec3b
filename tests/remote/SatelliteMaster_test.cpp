#include "remote/SatelliteMaster.h"

#include "FakeSatellites.h"
#include "MainDlgHarness.h"
#include "OwnNetwork.h"
#include "remote/ExportStream.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace
{

constexpr quint16 kSearchPort = 3212;

// A status message as the master reported it, with the satellite's name and id when it named one.
struct Status {
    UINT id;
    int count = 0;
    QString satellite;
    bool operator==(const Status&) const = default;
};

void PrintTo(const Status& status, std::ostream* os)
{
    *os << status.id << "(" << status.count << (status.satellite.isEmpty() ? "" : " ") << status.satellite.toStdString()
        << ")";
}

QByteArray Reply(const QByteArray& name, const QByteArray& id, const QByteArray& width = "800",
                 const QByteArray& height = "600")
{
    return "QVN4Satellite," + name + ",2," + id + ",4,5," + width + "," + height + ",8";
}

// The master on the test network's interface, with short waits, and a record of what it reported.
class SatelliteNet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnterOwnNetwork(&m_bInside);
        if (!m_bInside)
            return;
        settings.strInterface = kOwnInterface;
        settings.nDiscoveryWaitMs = 1000;
        settings.nDiscoveryLimitMs = 5000;
        settings.nSettleMs = 0;
        settings.nIoTimeoutMs = 1000;
        exportPath = dir.filePath("QVN4ExportStream.cfgt");
        satellites = std::make_unique<CFakeSatellites>(kSearchPort);
    }

    CQVN4Master& Master()
    {
        if (!master) {
            master = std::make_unique<CQVN4Master>(
                settings,
                [this](UINT id, int count, const CQVN4Master::SatelliteInfo* satellite) {
                    std::lock_guard lock(m_mutex);
                    statuses.append({id, count, satellite ? satellite->m_strName + "/" + satellite->m_strId : ""});
                },
                [this](const QString& path, const std::atomic_bool* pStop, QString* pError) {
                    return writer(path, pStop, pError);
                },
                exportPath);
        }
        return *master;
    }

    // A send with an export of these bytes, run to its end.
    void RunSend(const QByteArray& stream)
    {
        writer = [stream](const QString& path, const std::atomic_bool*, QString*) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(stream) == stream.size();
        };
        CQVN4Master& sender = Master(); // before the fake satellites' thread may ask for it
        satellites->Start();
        ASSERT_EQ(sender.StartSend(), 0);
        EXPECT_EQ(sender.WaitSendEnd(), 0);
    }

    // A satellite endpoint that answers the first search request with reply.
    int AnswerFirstRequest(const QString& address, const QByteArray& reply, FakeSatelliteBehaviour behaviour = {})
    {
        const int endpoint = satellites->AddEndpoint(address, behaviour);
        m_firstReplies.append({endpoint, reply});
        satellites->OnRequest([this](int nRequest) {
            for (const auto& [answering, text] : std::as_const(m_firstReplies)) {
                if (nRequest == 1)
                    satellites->Reply(answering, text);
            }
        });
        return endpoint;
    }

    QList<Status> Statuses()
    {
        std::lock_guard lock(m_mutex);
        return statuses;
    }

    bool m_bInside = false;
    QTemporaryDir dir;
    QString exportPath;
    CSatelliteSettings settings;
    std::unique_ptr<CFakeSatellites> satellites;
    CQVN4Master::ExportWriter writer;
    std::unique_ptr<CQVN4Master> master;
    QList<Status> statuses;
    std::mutex m_mutex;
    QList<std::pair<int, QByteArray>> m_firstReplies;
};

// A table of cases on the test network, each printed by its name.
template <class Case> class SatelliteCases : public SatelliteNet, public ::testing::WithParamInterface<Case>
{
};

template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// What the search finds, by the replies the satellites give to the first request.
struct SearchCase {
    const char* name;
    // The endpoints: address, and the reply each sends to the first request (none when empty).
    QList<std::pair<QString, QByteArray>> endpoints;
    QList<int> expectedEndpoints; // the satellites found, in order, by the endpoint whose port they keep
    QStringList expectedNames;
    QList<std::pair<int, int>> expectedSizes;
    int expectedRequests;
    QString expectedLastField = QStringLiteral("8"); // of the first satellite found
    friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

// Makes the reply 2048 bytes long, its last one 'Z'.
const QByteArray kLongField8 = QByteArray(2048 - Reply("Den", "7").size() - 1, 'a') + "Z";

const SearchCase kSearchCases[] = {
    {"NoSatellite", {}, {}, {}, {}, 2},
    {"TwoSatellites",
     {{kSatelliteAddressA, Reply("Den", "7")}, {kSatelliteAddressB, Reply("Hall", "9", "1024", "768")}},
     {0, 1},
     {"Den/7", "Hall/9"},
     {{800, 600}, {1024, 768}},
     2},
    {"OneSatelliteFromTwoPorts",
     {{kSatelliteAddressA, Reply("Den", "7")}, {kSatelliteAddressA, Reply("Den", "7")}},
     {1},
     {"Den/7"},
     {{800, 600}},
     2},
    {"ShortReply", {{kSatelliteAddressA, "QVN4Satellite,Den,,x,7"}}, {0}, {"Den/7"}, {{0, 0}}, 2, {}},
    // Only the first 2047 bytes of a reply are read: the last field loses its last character.
    {"ReplyOf2048Bytes",
     {{kSatelliteAddressA, Reply("Den", "7") + kLongField8}},
     {0},
     {"Den/7"},
     {{800, 600}},
     2,
     QString::fromLatin1("8" + kLongField8.chopped(1))},
    // Replies that are ignored leave the search looking: every datagram without a satellite sends the request
    // again.
    {"ReplyFromOutsideTheSubnet", {{kOutsideAddress, Reply("Far", "1")}}, {}, {}, {}, 3},
    {"OtherTag", {{kSatelliteAddressA, "QVN4Satellites,Den,2,7"}}, {}, {}, {}, 3},
    {"SizeNotANumber", {{kSatelliteAddressA, Reply("Den", "7", "8x0")}}, {}, {}, {}, 3},
    {"SizeOutOfRange", {{kSatelliteAddressA, Reply("Den", "7", "800", "99999999999")}}, {}, {}, {}, 3},
    {"ControlCharacterInName", {{kSatelliteAddressA, Reply("De\nn", "7")}}, {}, {}, {}, 3},
};

class SatelliteSearch : public SatelliteCases<SearchCase>
{
};

TEST_P(SatelliteSearch, FindsWhatTheRepliesName)
{
    if (!m_bInside)
        return;
    const SearchCase& c = GetParam();
    QList<int> endpoints;
    for (const auto& [address, reply] : c.endpoints)
        endpoints.append(AnswerFirstRequest(address, reply));
    satellites->Start();
    QList<CQVN4Master::SatelliteInfo> found;
    ASSERT_EQ(Master().DiscoverSatellites(settings.nDiscoveryWaitMs, &found), c.expectedEndpoints.size());
    ASSERT_EQ(found.size(), c.expectedEndpoints.size());
    for (int i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].m_strAddress, c.endpoints[c.expectedEndpoints[i]].first);
        EXPECT_EQ(found[i].m_nPort, satellites->Port(endpoints[c.expectedEndpoints[i]]));
        EXPECT_EQ(found[i].m_strName + "/" + found[i].m_strId, c.expectedNames[i]);
        EXPECT_EQ(std::make_pair(found[i].m_nWidth, found[i].m_nHeight), c.expectedSizes[i]);
    }
    if (!found.isEmpty()) {
        EXPECT_EQ(found[0].m_strField8, c.expectedLastField);
    }
    EXPECT_EQ(Master().RequestsSent(), c.expectedRequests);
    EXPECT_EQ(satellites->Requests(), c.expectedRequests);
}

INSTANTIATE_TEST_SUITE_P(Replies, SatelliteSearch, ::testing::ValuesIn(kSearchCases), CaseName<SearchCase>);

// A stream of datagrams that never name a satellite does not keep the search going past its limit.
TEST_F(SatelliteNet, JunkDatagramsDoNotKeepTheSearchGoing)
{
    if (!m_bInside)
        return;
    const int junk = satellites->AddEndpoint(kSatelliteAddressA);
    satellites->OnRequest([&](int nRequest) {
        if (nRequest == 1)
            satellites->Flood(junk, "noise");
    });
    satellites->Start();
    QList<CQVN4Master::SatelliteInfo> found;
    EXPECT_EQ(Master().DiscoverSatellites(settings.nDiscoveryWaitMs, &found), 0);
}

// The send, by how the satellites take it: the statuses in order and what each satellite received.
TEST_F(SatelliteNet, NoSatelliteIsReported)
{
    if (!m_bInside)
        return;
    RunSend("stream");
    EXPECT_EQ(Statuses(), (QList<Status>{{2334, 0, {}}, {2343, 0, {}}, {2347, 0, {}}}));
    EXPECT_EQ(satellites->Requests(), 2);
}

struct TransferCase {
    const char* name;
    int nStreamBytes;
    QList<CFakeSatellites::Behaviour> behaviours; // satellite A, then B
    QList<Status> expectedStatuses;
    QList<QList<int>> expectedPieces; // per session, in order
    friend void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }
};

const TransferCase kTransferCases[] = {
    {"TwoChunksToTwoSatellites",
     2048,
     {{}, {}},
     {{2334, 0, {}}, {2346, 2, {}}, {2349, 0, "A/1"}, {2349, 0, "B/2"}, {2347, 2, {}}},
     {{1024, 1024}, {1024, 1024}}},
    {"AnEmptyStreamIsNoChunk", 0, {{}}, {{2334, 0, {}}, {2346, 1, {}}, {2349, 0, "A/1"}, {2347, 1, {}}}, {{}}},
    {"ALastShortChunk", 1500, {{}}, {{2334, 0, {}}, {2346, 1, {}}, {2349, 0, "A/1"}, {2347, 1, {}}}, {{1024, 476}}},
    // A missing acknowledgement fails that satellite; the next one still gets the stream.
    {"AMissingAckFailsThatSatelliteOnly",
     2048,
     {{true, 1}, {}},
     {{2334, 0, {}}, {2346, 2, {}}, {2349, 0, "A/1"}, {2336, 0, "A/1"}, {2349, 0, "B/2"}, {2347, 1, {}}},
     {{1024, 1024}, {1024, 1024}}},
    // A satellite that cannot be reached is reported, and the ones after it are still sent to.
    {"AnUnreachableSatelliteIsReportedAndSkipped",
     2048,
     {{false}, {}},
     {{2334, 0, {}}, {2346, 2, {}}, {2336, 0, "A/1"}, {2349, 0, "B/2"}, {2347, 1, {}}},
     {{1024, 1024}}},
};

class SatelliteTransfer : public SatelliteCases<TransferCase>
{
};

TEST_P(SatelliteTransfer, SendsTheStreamInAcknowledgedChunks)
{
    if (!m_bInside)
        return;
    const TransferCase& c = GetParam();
    const QString addresses[] = {kSatelliteAddressA, kSatelliteAddressB};
    const QByteArray replies[] = {Reply("A", "1"), Reply("B", "2")};
    for (int i = 0; i < c.behaviours.size(); ++i)
        AnswerFirstRequest(addresses[i], replies[i], c.behaviours[i]);
    QByteArray stream(c.nStreamBytes, '\0');
    for (int i = 0; i < stream.size(); ++i)
        stream[i] = char(i * 7 + i / 251);
    RunSend(stream);
    EXPECT_EQ(Statuses(), c.expectedStatuses);
    const QList<CFakeSatellites::Session> sessions = satellites->Sessions(int(c.expectedPieces.size()));
    ASSERT_EQ(sessions.size(), c.expectedPieces.size());
    for (int i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sessions[i].request, "QVN4Master,1");
        EXPECT_EQ(sessions[i].pieces, c.expectedPieces[i]);
        if (sessions[i].pieces.size() == stream.size() / kChunkBytes + (stream.size() % kChunkBytes != 0)) {
            EXPECT_EQ(sessions[i].data, stream);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(exportPath)) << "the export stream is deleted after the send";
}

INSTANTIATE_TEST_SUITE_P(Satellites, SatelliteTransfer, ::testing::ValuesIn(kTransferCases), CaseName<TransferCase>);

// Without an export stream nothing is sent.
TEST_F(SatelliteNet, AnExportThatCannotBeWrittenSendsNothing)
{
    if (!m_bInside)
        return;
    AnswerFirstRequest(kSatelliteAddressA, Reply("A", "1"));
    satellites->Start();
    writer = [](const QString&, const std::atomic_bool*, QString*) { return false; };
    ASSERT_EQ(Master().StartSend(), 0);
    EXPECT_EQ(Master().WaitSendEnd(), 0);
    EXPECT_EQ(Statuses(), (QList<Status>{{2334, 0, {}}, {2346, 1, {}}, {2347, 0, {}}}));
    EXPECT_TRUE(satellites->Sessions().isEmpty());
}

// Cancelled while searching: the search stops, and the satellites found so far get the match request
// instead of the stream.
TEST_F(SatelliteNet, CancelDuringTheSearch)
{
    if (!m_bInside)
        return;
    const int endpoint = satellites->AddEndpoint(kSatelliteAddressA);
    satellites->OnRequest([&](int nRequest) {
        if (nRequest == 2) // the reply has been taken and a wait has passed empty
            EXPECT_EQ(Master().CancelSend(), 0);
        else if (nRequest == 1 || nRequest == 3)
            satellites->Reply(endpoint, Reply("A", "1"));
    });
    RunSend("stream");
    EXPECT_EQ(Statuses(), (QList<Status>{{2334, 0, {}}, {2350, 0, {}}, {2346, 1, {}}, {2348, 0, {}}, {2347, 0, {}}}));
    EXPECT_EQ(satellites->Requests(), 2);
    const QList<CFakeSatellites::Session> sessions = satellites->Sessions(1);
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].request, "QVN4Master,10");
    EXPECT_TRUE(sessions[0].data.isEmpty());
    // The cancel is over with its send: a later search is not cut short by it.
    QList<CQVN4Master::SatelliteInfo> found;
    EXPECT_EQ(Master().MatchSatellites(&found), 1);
}

TEST_F(SatelliteNet, MatchSendsEverySatelliteTheMatchRequest)
{
    if (!m_bInside)
        return;
    AnswerFirstRequest(kSatelliteAddressA, Reply("A", "1", "1600", "900"));
    AnswerFirstRequest(kSatelliteAddressB, Reply("B", "2"));
    satellites->Start();
    QList<CQVN4Master::SatelliteInfo> found;
    EXPECT_EQ(Master().MatchSatellites(&found), 2);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].m_nWidth * 100 / found[0].m_nHeight, 177);
    const QList<CFakeSatellites::Session> sessions = satellites->Sessions(2);
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0].request, "QVN4Master,10");
    EXPECT_EQ(sessions[1].request, "QVN4Master,10");
}

// What a satellite receives is the export stream of the main window's configuration, byte for byte.
TEST_F(SatelliteNet, TheSatelliteReceivesTheExportStream)
{
    if (!m_bInside)
        return;
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({QStringLiteral("TV"), QStringLiteral("Radio")}));
    AnswerFirstRequest(kSatelliteAddressA, Reply("A", "1"));
    satellites->Start();
    writer = [&](const QString& path, const std::atomic_bool* pStop, QString* pError) {
        return WriteExportStream(*h.dlg, path, pStop, pError);
    };
    ASSERT_EQ(Master().StartSend(), 0);
    ASSERT_TRUE(WaitFor([&] { return !Statuses().isEmpty() && Statuses().last().id == IDS_SAT_UPDATED; }));
    EXPECT_EQ(Master().WaitSendEnd(), 0);
    EXPECT_EQ(Statuses().last(), (Status{2347, 1, {}}));

    const QString expectedPath = h.DataPath("expected.cfgt");
    ASSERT_TRUE(WriteExportStream(*h.dlg, expectedPath));
    QFile expected(expectedPath);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray bytes = expected.readAll();
    ASSERT_GT(bytes.size(), kChunkBytes);
    const QList<CFakeSatellites::Session> sessions = satellites->Sessions(1);
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].data, bytes);
}

} // namespace

#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "app/StatusReportDialog.h"
#include "panels/MainWindowMessages.h"
#include "platform/WindowMessages.h"
#include "remote/SatelliteSender.h"

#include <QListWidget>
#include <QPushButton>

namespace
{

// "Send To Satellite": the status window shows the send line by line, and its button ends it once the send is
// over. A name is shown as it is, even one that looks like a placeholder.
TEST_F(SatelliteNet, TheCommandShowsTheSendInTheStatusWindow)
{
    if (!m_bInside)
        return;
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({QStringLiteral("TV")}));
    h.dlg->SetSatelliteSenderFactory(
        [this](CQuilvane2Dlg& window) { return std::make_unique<CSatelliteSender>(window, settings); });
    h.dlg->SetLearnMode(true);
    EXPECT_TRUE(FindCommand(h.dlg->GetWindow(), ID_SEND_TO_SATELLITE)->isEnabled());
    AnswerFirstRequest(kSatelliteAddressA, Reply("Den%2", "7"));
    AnswerFirstRequest(kSatelliteAddressB, Reply("Hall", "9"), {false});
    satellites->Start();
    QStringList lines;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        const auto* list = dialog.findChild<QListWidget*>(QString::number(CStatusReportDialog::IDC_STATUS_LIST));
        auto* button = dialog.findChild<QPushButton*>(QString::number(IDOK));
        EXPECT_TRUE(WaitFor([&] { return button->text() == QStringLiteral("OK"); }));
        for (int i = 0; i < list->count(); ++i)
            lines.append(list->item(i)->text());
        button->click();
        return dialog.result();
    };
    EXPECT_TRUE(h.dlg->OnCommand(ID_SEND_TO_SATELLITE, 0));
    EXPECT_EQ(lines, (QStringList{"Sending configuration to Satellites, please wait...", "Satellites found: 2",
                                  "Sending configuration to satellite 'Den%2', ID=7",
                                  "Send to Satellite failed!: Hall - 9", "Satellites updated: 1"}));
    EXPECT_EQ(satellites->Sessions(1).size(), 1);
    // The status window has gone: later messages do nothing.
    EXPECT_EQ(h.dlg->OnMessage(UM_SATELLITE_STATUS, IDS_SAT_FOUND, 1), -1);
}

// The window closing mid-send (the program ends) stops the send rather than waiting for it.
TEST_F(SatelliteNet, ClosingTheWindowStopsTheSend)
{
    if (!m_bInside)
        return;
    auto h = std::make_unique<CMainDlgHarness>();
    ASSERT_TRUE(h->StartWith({QStringLiteral("TV")}));
    h->dlg->SetSatelliteSenderFactory(
        [this](CQuilvane2Dlg& window) { return std::make_unique<CSatelliteSender>(window, settings); });
    satellites->OnRequest([&](int nRequest) {
        if (nRequest == 1) // the send is in its search
            QMetaObject::invokeMethod(
                h->dlg->GetWindow(), [&] { h->dlg->ExitProgram(true); }, Qt::QueuedConnection);
    });
    satellites->Start();
    h->prompts.answerDialog = [&](QDialog& dialog) {
        dialog.show(); // it registers with the main window, which ends it when the program closes
        WaitFor([&] { return !dialog.isVisible() && dialog.result() == IDCANCEL && h->dlg->IsEnded(); });
        return dialog.result();
    };
    EXPECT_TRUE(h->dlg->OnCommand(ID_SEND_TO_SATELLITE, 0));
    EXPECT_EQ(satellites->Requests(), 1) << "the search did not go on after the stop";
    h.reset();
}

} // namespace
