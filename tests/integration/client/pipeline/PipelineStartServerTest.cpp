// The pipeline description of a graph on a real capture server's session, sent with the start-pipeline
// request and seen at a recording relay: the bytes on the wire are the manager's text, a description of
// exactly the request's capacity goes whole, and the server's answer (parsed, or refused for a text that is
// not JSON) reaches the session's log and the server's own.

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "SessionUnderTest.h"
#include "TestEnvironment.h"
#include "app/Registration.h"
#include "log/LogMessageList.h"
#include "pipeline/PipelineManager.h"
#include "pipeline/ProcessingTask.h"
#include "servers/ServerList.h"
#include "settings/AppSettings.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QtTest>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing_support::RecordedReply;
using testing_support::RecordedRequest;
using vela::PipelineManager;
using vela::ProcessingTask;
using vela::test::SessionUnderTest;

namespace {

// Every wait in this test uses it: the session reaching SystemUp, the expected log line, and the
// relay's count of start-pipeline exchanges.
constexpr int kTimeoutMs = 20000;

} // namespace

// The session connects to the relay rather than to the server, so everything the client sends and
// every reply can be split apart afterwards and checked byte for byte.
class PipelineStartServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::ClientTestServer> capture_;
    std::unique_ptr<testing_support::RecordingRelay> relay_;
    std::unique_ptr<SessionUnderTest> session_;
    vela::AppSettings settings_;
    vela::LogMessageList log_;
    // This is declared after the settings and the log so that both exist when the context is built
    // from their addresses.
    vela::ApplicationContext context_{&settings_, &log_};

    vela::Server& server() { return session_->server(); }

    // The start-pipeline requests so far and the replies to them, in order.
    std::vector<std::pair<RecordedRequest, RecordedReply>> exchanges() const {
        const auto requests = testing_support::splitRequests(relay_->clientBytes());
        // Replies are paired with requests by position. The loop stops at the shorter list, so a
        // request whose reply has not yet arrived is not counted.
        const auto replies = testing_support::splitReplies(relay_->serverBytes(), requests);
        std::vector<std::pair<RecordedRequest, RecordedReply>> found;
        for (std::size_t i = 0; i < requests.size() && i < replies.size(); ++i) {
            if (requests[i].type == START_PIPELINE) {
                found.emplace_back(requests[i], replies[i]);
            }
        }
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        capture_ = std::make_unique<testing_support::ClientTestServer>();
        QVERIFY(capture_->ready());
        relay_ = std::make_unique<testing_support::RecordingRelay>(capture_->port());
        session_ = std::make_unique<SessionUnderTest>(QStringLiteral("127.0.0.1"), relay_->port());
        QVERIFY(session_->waitForState(vela::ServerStatus::SystemUp, kTimeoutMs));
    }
    void cleanupTestCase() {
        session_.reset();
        relay_.reset();
        capture_.reset();
    }

    void sentDescriptions_data() {
        QTest::addColumn<int>("sizeBytes"); // 0: the graph as built; -1: a text that is not JSON
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("sessionLine");
        QTest::newRow("encoder to rtmp")
            << 0 << int(tessel::SUCCESS) << QString("debug Successfully started pipeline!");
        // The padding below brings the description to exactly this many bytes.
        QTest::newRow("exactly the capacity")
            << 400000 << int(tessel::SUCCESS) << QString("debug Successfully started pipeline!");
        QTest::newRow("not json") << -1 << int(tessel::FILE_IO)
                                  << QString(
                                         "error Failed to start pipeline: Error parsing json for starting "
                                         "pipeline.");
    }
    void sentDescriptions() {
        QFETCH(int, sizeBytes);
        QFETCH(int, error);
        QFETCH(QString, sessionLine);
        // The manager gets an empty server list and a null third argument. The tasks it builds are
        // placed on the session's server directly, through the calls below.
        vela::ServerList noServers(context_);
        PipelineManager manager(context_, &noServers, nullptr);
        QVERIFY(manager.userAddProcessingTask(ProcessingTask::Compression, {}, &server()));
        QVERIFY(manager.userAddProcessingTask(ProcessingTask::Rtmp, {}, &server()));
        ProcessingTask* encoder = manager.processingTasks().at(0);
        ProcessingTask* rtmp = manager.processingTasks().at(1);
        QVERIFY(manager.userAddLinkProcessingTasks(encoder, encoder->outputList().at(0), rtmp,
                                                   rtmp->inputList().at(0)));
        if (sizeBytes > 0) {
            vela::TaskParameter* url = rtmp->parameterByName("URL");
            // The URL is emptied first, so the size measured next excludes any earlier URL. For
            // example, if the description with an empty URL is 600 bytes, the URL becomes 399400
            // 'u' characters, and the check below confirms the 400000 total.
            url->setValStr(QString());
            url->setValStr(QString(sizeBytes - manager.pipelineDescription().size(), QLatin1Char('u')));
        }
        const QByteArray text =
            sizeBytes < 0 ? manager.pipelineDescription().left(100) : manager.pipelineDescription();
        QVERIFY(sizeBytes <= 0 || text.size() == sizeBytes);
        // The description names the relay's port, the address the session connected to, not the
        // capture server's own port.
        QVERIFY(manager.pipelineDescription().contains(
            "\"server\":{\"ip\":\"127.0.0.1\",\"port\":" + QByteArray::number(relay_->port()) + "}"));

        // The counts are taken first because the relay and the session log outlive each data row.
        // Each row therefore expects exactly one more exchange and one more matching log line.
        const std::size_t before = exchanges().size();
        const int linesBefore = session_->countInLog(sessionLine);
        QVERIFY(server().startPipeline(text));
        QVERIFY(session_->waitForLog(sessionLine, linesBefore + 1, kTimeoutMs));
        QTRY_COMPARE_WITH_TIMEOUT(exchanges().size(), before + 1, kTimeoutMs);

        const auto sent = exchanges();
        const auto& [request, reply] = sent.back();
        // The body has the request's fixed size whatever the text's length. Its first four bytes
        // hold the text size, and the text follows them.
        QCOMPARE(request.body.size(), sizeof(tessel::StartPipelineRequestInfo));
        uint32_t sentSize = 0;
        std::memcpy(&sentSize, request.body.data(), sizeof sentSize);
        QCOMPARE(sentSize, static_cast<uint32_t>(text.size()));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(request.body.data()) + 4, text.size()), text);
        QCOMPARE(reply.header.error, error);
        if (error == tessel::SUCCESS) {
            // The server echoes the size it received, which shows the whole text reached it.
            QVERIFY(
                capture_->process().waitForOutput("JSON size: " + std::to_string(text.size()) + " bytes"));
        } else {
            // An rfind at position 0 checks that the reply's message begins with the parse error.
            QVERIFY(tessel::readText(reply.header.message)
                        .rfind("Error parsing json for starting pipeline.", 0) == 0);
            QVERIFY(capture_->process().waitForOutput("Error parsing json for starting pipeline."));
        }
    }
};

LUMORA_QTEST_MAIN(PipelineStartServerTest)
#include "PipelineStartServerTest.moc"
