// The pipeline manager on server objects that never reach a network: tasks added and removed with their
// ids, links kept free of cycles with the successor and predecessor records following them, the refusals
// and their log lines, the trace, and the pipeline description with its size limit.

#include "pipeline/PipelineManager.h"
#include "cameras/Camera.h"
#include "devices/CudaDevice.h"
#include "devices/Plugin.h"
#include "pipeline/CameraTask.h"
#include "pipeline/NvencTask.h"
#include "pipeline/PipelineGraphDirectedEdge.h"
#include "servers/ServerList.h"

#include "../servers/ServerTestSupport.h"
#include "PluginTestSupport.h"
#include "TestEnvironment.h"
#include "app/Registration.h"

#include <QPointer>
#include <QtTest>

#include <memory>
#include <vector>

using vela::PipelineManager;
using vela::ProcessingTask;
using vela::TaskIoParameter;
using vela::test::port;

namespace {

// Keeps the order of the records, so the tests that compare these lists also check the order in
// which the manager stored successors and predecessors.
QStringList taskNames(const QList<PipelineManager::VertexRecord*>& records) {
    QStringList names;
    for (const PipelineManager::VertexRecord* record : records) {
        names << record->task->name();
    }
    return names;
}

} // namespace

// Each test gets a new server list, server and manager from init, and cleanup tears them down, so
// ids, links and log lines never carry over between tests.
class PipelineManagerTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;
    // Handed to the manager's constructor in init and destroyed last in cleanup, after the manager
    // that holds it.
    std::unique_ptr<vela::ServerList> serverList_;
    std::unique_ptr<vela::Server> server_;
    std::unique_ptr<PipelineManager> manager_;
    // Owns the plug-ins that the tasks were made from. Cleanup clears it only after the manager's
    // tasks have gone through the deferred deletes, so no task outlives its plug-in.
    std::vector<std::unique_ptr<vela::Plugin>> plugins_;

    // A plug-in task named `name` with the inputs InputFrame01 and InputFrame02 and the output OutputFrame01.
    ProcessingTask* addTask(const char* name) {
        // The plug-in is stored before the task is requested because the variant carries only a
        // raw pointer to it. The unique_ptr keeps that address fixed when the vector grows.
        plugins_.push_back(std::make_unique<vela::Plugin>(
            vela::test::pluginNamed(name, {port(0, "InputFrame01"), port(0, "InputFrame02")},
                                    {port(0, "OutputFrame01")}),
            nullptr));
        // Returns nullptr if the manager refuses the task. The plug-in stays in plugins_ either
        // way.
        if (!manager_->userAddProcessingTask(ProcessingTask::Plugin,
                                             QVariant::fromValue(plugins_.back().get()), server_.get())) {
            return nullptr;
        }
        // Takes the last entry of processingTasks as the new task. This relies on the manager
        // appending each task it accepts.
        return manager_->processingTasks().at(manager_->processingTasks().size() - 1);
    }
    // Every task made by addTask has exactly one output, OutputFrame01.
    static TaskIoParameter* out(ProcessingTask* task) { return task->outputList().at(0); }
    // For addTask's tasks, i = 0 is InputFrame01 and i = 1 is InputFrame02.
    static TaskIoParameter* in(ProcessingTask* task, int i = 0) { return task->inputList().at(i); }
    // Always links from the source's OutputFrame01 to the chosen input of the destination, and
    // returns the manager's verdict unchanged.
    bool link(ProcessingTask* src, ProcessingTask* dst, int input = 0) {
        return manager_->userAddLinkProcessingTasks(src, out(src), dst, in(dst, input));
    }
    bool unlink(ProcessingTask* src, ProcessingTask* dst, int input = 0) {
        return manager_->userRemoveLinkProcessingTasks(src, out(src), dst, in(dst, input));
    }
    // Dereferences vertexRecord without a check. For a removed task that record is nullptr, so
    // these helpers are used only on tasks still in the graph.
    QStringList successors(ProcessingTask* task) {
        return taskNames(manager_->vertexRecord(task)->successors);
    }
    QStringList predecessors(ProcessingTask* task) {
        return taskNames(manager_->vertexRecord(task)->predecessors);
    }
    // Decodes the manager's bytes as UTF-8 so they can be compared with a literal QString.
    QString description() const { return QString::fromUtf8(manager_->pipelineDescription()); }

private slots:
    // Runs once before all tests. The servers are kept off the network before init creates the
    // first one.
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
    }
    // Runs before every test function and every data row, so each row starts from an empty graph.
    void init() {
        serverList_ = std::make_unique<vela::ServerList>(model_.context());
        server_ = model_.makeServer();
        manager_ = std::make_unique<PipelineManager>(model_.context(), serverList_.get(), nullptr);
    }
    // The manager goes first, and its deferred deletes are flushed before the plug-ins, server and
    // server list it refers to are destroyed. takeLines then drains the log, so a test's leftover
    // lines never reach the next one.
    void cleanup() {
        manager_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        plugins_.clear();
        server_.reset();
        serverList_.reset();
        model_.takeLines();
    }

    // Ids count up from 0 and are not given again after a removal; every task is a row of the model.
    void tasksGetDistinctIds() {
        // The three tasks get the ids 0, 1 and 2, in the order they are added.
        ProcessingTask* a = addTask("A");
        ProcessingTask* b = addTask("B");
        ProcessingTask* c = addTask("C");
        QCOMPARE((QList<int>{a->id(), b->id(), c->id()}), (QList<int>{0, 1, 2}));
        QCOMPARE(manager_->processingTasksModel()->rowCount(), 3);
        QCOMPARE(manager_->taskById(1), b);
        // After B (id 1) is removed, the next task gets 3, not 1, and looking up id 1 finds
        // nothing.
        QVERIFY(manager_->userRemoveProcessingTask(b));
        QCOMPARE(addTask("D")->id(), 3);
        QCOMPARE(manager_->taskById(1), nullptr);
    }

    void refusedTask() {
        // A Display request is refused, and so is a Camera request whose variant holds a QString.
        // Each refusal logs exactly one error line, in call order.
        QVERIFY(!manager_->userAddProcessingTask(ProcessingTask::Display, {}));
        QVERIFY(!manager_->userAddProcessingTask(ProcessingTask::Camera, QStringLiteral("x")));
        QCOMPARE(
            model_.takeLines(),
            (QStringList{"error [Pipeline] Failed to add processing task. Image Display Processing Task not "
                         "implemented yet!",
                         "error [Pipeline] Failed to add processing task. Trying to instantiate a CameraTask "
                         "but the taskVariantInfo type \"QString\" cannot be converted to Camera"}));
        QCOMPARE(manager_->processingTasks().size(), 0);
    }

    // A link closing a cycle, directly, indirectly or onto the task itself, is refused with a warning naming
    // the destination first.
    void cyclesRefused() {
        // The tasks built here are A -> B, B -> C and A -> C. The refused links are B -> A, A -> A
        // and C -> A; each of these would lead back to its own source.
        ProcessingTask* a = addTask("A");
        ProcessingTask* b = addTask("B");
        ProcessingTask* c = addTask("C");
        QVERIFY(link(a, b));
        QVERIFY(!link(b, a));
        QVERIFY(!link(a, a));
        QVERIFY(link(b, c));
        // C -> A closes A -> B -> C -> A through two steps. It uses input 1 only so that the port
        // differs from the accepted A -> C link.
        QVERIFY(!link(c, a, 1));
        QVERIFY(link(a, c, 1)); // a second way to C closes no cycle
        const QString cycle =
            "warning [Pipeline] Failed to add link between processing tasks to avoid a cycle. "
            "Please, make sure the destination task %1 is not already directly/indirectly "
            "connected to the source task %2";
        // Each warning names the destination first, then the source. For example, the refused
        // link(b, a) gives the arguments "A", "B".
        QCOMPARE(model_.takeLines(),
                 (QStringList{cycle.arg("A", "B"), cycle.arg("A", "A"), cycle.arg("A", "C")}));
        QCOMPARE(manager_->processingTasksLinks().size(), 3);
        // Successors follow link order: B was linked before C. C's predecessors are B (from B ->
        // C) and then A (from A -> C).
        QCOMPARE(successors(a), (QStringList{"B", "C"}));
        QCOMPARE(predecessors(c), (QStringList{"B", "A"}));
    }

    // Two links from A to two inputs of B: B is A's successor once, until the second link goes. The same link
    // twice is two links, and removing it removes both.
    void parallelLinks() {
        // A and B are linked twice here, from A's single output to B's two inputs.
        ProcessingTask* a = addTask("A");
        ProcessingTask* b = addTask("B");
        QVERIFY(link(a, b, 0));
        QVERIFY(link(a, b, 1));
        QCOMPARE(successors(a), QStringList{"B"});
        QCOMPARE(predecessors(b), QStringList{"A"});
        // outputEdges counts each link, while the successor list holds B only once.
        QCOMPARE(manager_->vertexRecord(a)->outputEdges.size(), 2);

        // After the input-0 link is removed, B stays a successor because the input-1 link still
        // joins the two tasks.
        QVERIFY(unlink(a, b, 0));
        QCOMPARE(successors(a), QStringList{"B"});
        QVERIFY(unlink(a, b, 1));
        QVERIFY(successors(a).isEmpty());
        QVERIFY(predecessors(b).isEmpty());

        // The identical link is accepted twice and gives two rows in the links model. One unlink
        // then removes both rows and the successor entry.
        QVERIFY(link(a, b));
        QVERIFY(link(a, b));
        QCOMPARE(manager_->processingTasksLinksModel()->rowCount(), 2);
        QVERIFY(unlink(a, b));
        QCOMPARE(manager_->processingTasksLinks().size(), 0);
        QVERIFY(successors(a).isEmpty());

        // A link that does not exist: true, and nothing changes.
        QVERIFY(link(a, b, 0));
        // Asking to remove a link to input 1 when only input 0 is linked returns true. It logs
        // nothing and leaves the existing link and the successor entry in place.
        QVERIFY(unlink(a, b, 1));
        QCOMPARE(manager_->processingTasksLinks().size(), 1);
        QCOMPARE(successors(a), QStringList{"B"});
        QVERIFY(model_.takeLines().isEmpty());
    }

    // Removing B of A -> B -> C removes both links and every trace of B; the objects go through the event
    // loop.
    void removingAMiddleTask() {
        // The graph built here is A -> B, B -> C and A -> C (into C's second input).
        ProcessingTask* a = addTask("A");
        ProcessingTask* b = addTask("B");
        ProcessingTask* c = addTask("C");
        QVERIFY(link(a, b));
        QVERIFY(link(b, c));
        QVERIFY(link(a, c, 1));
        // The first link is A -> B. QPointer watches it so the test can see when the object is
        // actually deleted.
        QPointer<QObject> removedLink = manager_->processingTasksLinks().at(0);
        QPointer<ProcessingTask> removed = b;

        QVERIFY(manager_->userRemoveProcessingTask(b));
        QCOMPARE(manager_->processingTasks().size(), 2);
        // Only A -> C survives. Its source is A, and A's edge count drops from 2 to 1.
        QCOMPARE(manager_->processingTasksLinks().size(), 1);
        QCOMPARE(manager_->processingTasksLinks().at(0)->src(), a);
        QCOMPARE(manager_->vertexRecord(b), nullptr);
        QCOMPARE(successors(a), QStringList{"C"});
        QCOMPARE(predecessors(c), QStringList{"A"});
        QCOMPARE(manager_->vertexRecord(a)->outputEdges.size(), 1);
        // The task is still alive after removal and is deleted only when the deferred deletes are
        // flushed. The same holds for its links.
        QVERIFY(removed != nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(removed == nullptr);
        QVERIFY(removedLink == nullptr);
    }

    // The rows cover six link refusals, from each call combined with each fault, plus the two task
    // refusals. The task calls have no port fault.
    void refusals_data() {
        QTest::addColumn<int>("call");  // 0 add link, 1 remove link, 2 remove task
        QTest::addColumn<int>("fault"); // 0 null argument, 1 task not in the graph, 2 port not of the task
        QTest::addColumn<QString>("line");
        const QString add = "error [Pipeline] Failed to add link between processing tasks. ";
        const QString remove = "error [Pipeline] Failed to remove link between processing tasks. ";
        const QString missing = "One or more information about the link is missing.";
        const QString outside = "The graph does not contain either the source or destination task.";
        const QString ports = "Source and/or destination ports do not exist in their respective tasks.";
        QTest::newRow("add, null port") << 0 << 0 << add + missing;
        QTest::newRow("add, task outside") << 0 << 1 << add + outside;
        QTest::newRow("add, foreign port") << 0 << 2 << add + ports;
        QTest::newRow("remove, null port") << 1 << 0 << remove + missing;
        QTest::newRow("remove, task outside") << 1 << 1 << remove + outside;
        QTest::newRow("remove, foreign port") << 1 << 2 << remove + ports;
        QTest::newRow("remove null task")
            << 2 << 0 << QString("error [Pipeline] Failed to remove processing task. The task is null");
        // "Outside" is the plug-in name of the task that refusals creates but never adds to the
        // manager.
        QTest::newRow("remove task outside") << 2 << 1
                                             << QString("error [Pipeline] Failed to remove processing task "
                                                        "Outside. The graph does not contain such "
                                                        "task");
    }
    // A and B are in the graph. "Outside" is made directly by the factory, so the manager knows
    // nothing about it.
    void refusals() {
        QFETCH(int, call);
        QFETCH(int, fault);
        QFETCH(QString, line);
        ProcessingTask* a = addTask("A");
        ProcessingTask* b = addTask("B");
        // The plug-in is declared before the task that points to it, so the task is destroyed
        // first.
        vela::Plugin plugin(vela::test::pluginNamed("Outside", {port(0, "InputFrame01")}, {}), nullptr);
        QString error;
        const std::unique_ptr<ProcessingTask> outside(
            PipelineManager::createProcessingTask(model_.context(), false, ProcessingTask::Plugin, 0,
                                                  QVariant::fromValue(&plugin), nullptr, nullptr, error));
        // With fault 1 the destination is a task outside the graph. Otherwise it is B, which is in
        // the graph.
        ProcessingTask* dst = fault == 1 ? outside.get() : b;
        // Fault 0 passes a null port. Fault 1 passes the outside task's own input. Fault 2 passes
        // A's input while the destination is B, so the port does not belong to its task.
        TaskIoParameter* input = fault == 0 ? nullptr : fault == 1 ? in(outside.get()) : in(a);
        bool result = true;
        switch (call) {
        case 0:
            result = manager_->userAddLinkProcessingTasks(a, out(a), dst, input);
            break;
        case 1:
            result = manager_->userRemoveLinkProcessingTasks(a, out(a), dst, input);
            break;
        default:
            // The task calls use only faults 0 and 1: a null task, or the outside task.
            result = manager_->userRemoveProcessingTask(fault == 0 ? nullptr : outside.get());
            break;
        }
        // Every refusal returns false, logs exactly the one expected line, and leaves the two
        // tasks and no links.
        QVERIFY(!result);
        QCOMPARE(model_.takeLines(), QStringList{line});
        QCOMPARE(manager_->processingTasksLinks().size(), 0);
        QCOMPARE(manager_->processingTasks().size(), 2);
    }

    // Every vertex starts a walk; the walks share what they visited, so a vertex reached before is written
    // again only as a start.
    void trace() {
        // A Camera task is accepted from a variant holding a null Camera*. The same request with a
        // QString was refused in refusedTask.
        QVERIFY(manager_->userAddProcessingTask(ProcessingTask::Camera,
                                                QVariant::fromValue<vela::Camera*>(nullptr)));
        ProcessingTask* camera = manager_->processingTasks().at(0);
        ProcessingTask* a = addTask("A");
        ProcessingTask* b = addTask("B");
        // The alias is printed after the colon in name:alias, and an empty alias leaves nothing
        // after it.
        a->setAlias("left");
        QVERIFY(manager_->userAddLinkProcessingTasks(camera, out(camera), a, in(a)));
        QVERIFY(link(a, b));
        QVERIFY(link(a, b, 1));
        // The parent:children counts are distinct neighbours. So A shows 1:1 but ouputEdges 2,
        // because of its two links to B. Only the camera, which has no parents, is a start vertex.
        const char* lines[] = {
            "Traversing graph",
            ("Visited vertex name:alias Camera Task: with parent:children count 0:1 ouputEdges: 1 "
             "isStartVertex: 1"),
            "Visited vertex name:alias A:left with parent:children count 1:1 ouputEdges: 2 isStartVertex: 0",
            "Visited vertex name:alias B: with parent:children count 1:0 ouputEdges: 0 isStartVertex: 0",
            "Visited vertex name:alias A:left with parent:children count 1:1 ouputEdges: 2 isStartVertex: 0",
            "Visited vertex name:alias B: with parent:children count 1:0 ouputEdges: 0 isStartVertex: 0",
        };
        // QtTest fails the test if an expected message is not emitted. So each of these debug
        // lines must appear, in order.
        for (const char* line : lines) {
            QTest::ignoreMessage(QtDebugMsg, line);
        }
        manager_->traversePipelineGraph();
        // The trace goes to the debug output, not to the model's log.
        QVERIFY(model_.takeLines().isEmpty());
    }

    void emptyDescription() {
        // An empty graph gives two empty arrays, with the keys in sorted order.
        QCOMPARE(description(), QStringLiteral(R"({"directedEdges":[],"vertices":[]})"));
        manager_->startPipeline(); // no server: nothing is sent and nothing logged
        QVERIFY(model_.takeLines().isEmpty());
    }

    // An encoder on a GPU of the server feeding an RTMP sender: keys sorted, no recording device, the codec
    // as its number, the GPU by UUID and index, links by vertex ids and port names.
    void twoTaskDescription() {
        // The GPU's 16 bytes reach the description base64-encoded under gpuDeviceUuid.
        auto* gpu = new vela::CudaDevice(
            model_.context(), QByteArray::fromHex("00112233445566778899aabbccddeeff"), server_.get());
        server_->addCudaDevice(gpu);
        // Both tasks get the server and the GPU. In the expected text only the encoder carries GPU
        // keys; the RTMP vertex has none.
        QVERIFY(manager_->userAddProcessingTask(ProcessingTask::Compression, {}, server_.get(), gpu));
        QVERIFY(manager_->userAddProcessingTask(ProcessingTask::Rtmp, {}, server_.get(), gpu));
        ProcessingTask* encoder = manager_->processingTasks().at(0);
        ProcessingTask* rtmp = manager_->processingTasks().at(1);
        // The alias is set only to show that the description leaves it out.
        encoder->setAlias("not sent");
        encoder->parameterByName("Codec")->setValOption(1);
        // Adding an endpoint gives the encoder's Recording Device a second option. Choosing it
        // still leaves Recording Device out of the described parameters.
        server_->userAddRtmpEndpointToSystem();
        encoder->parameterByName("Recording Device")
            ->setValOption(encoder->parameterByName("Recording Device")->options().at(1));
        QVERIFY(manager_->userAddLinkProcessingTasks(encoder, out(encoder), rtmp, in(rtmp)));

        // Vertices carry their ids 0 and 1, and the edge refers to those ids and the port names.
        // The URL value is the RTMP task's default.
        const QString expected =
            R"j({"directedEdges":[{"dstVertexId":1,"dstVertexInPortName":"InputFrame01","srcVertexId":0,)j"
            R"j("srcVertexOutPortName":"OutputFrame01"}],"vertices":[{"gpuDeviceIdIdx":-1,)j"
            R"j("gpuDeviceUuid":"ABEiM0RVZneImaq7zN3u/w==","id":0,"inputs":[{"name":"InputFrame01","type":0}],)j"
            R"j("name":"NVENC Compression","outputs":[{"name":"OutputFrame01","type":0}],"parameters":[)j"
            R"j({"name":"Bitrate (Kbps)","type":2,"value":10000},{"name":"Codec","type":4,"value":1},)j"
            R"j({"name":"Output Resolution","type":4,"value":0}],"server":{"ip":"127.0.0.2","port":1},"type":3},)j"
            R"j({"id":1,"inputs":[{"name":"InputFrame01","type":0}],"name":"RTMP Endpoint","outputs":[],)j"
            R"j("parameters":[{"name":"URL","type":0,"value":"rtmp://127.0.0.1:1935/live/stream"}],)j"
            R"j("server":{"ip":"127.0.0.2","port":1},"type":4}]})j";
        QCOMPARE(description(), expected);
    }

    // The description fits the request up to 400000 bytes; one byte more is refused with the error line.
    void sizeLimit_data() {
        QTest::addColumn<int>("sizeBytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("exactly the limit") << 400000 << QStringList{};
        QTest::newRow("one byte more")
            << 400001
            << QStringList{"error [Pipeline] Unable to start pipeline due to its size of "
                           "400001 bytes. The maximum limit for a pipeline is 400000 "
                           "bytes. Please, remove a few processing tasks before "
                           "proceeding."};
    }
    void sizeLimit() {
        QFETCH(int, sizeBytes);
        QFETCH(QStringList, lines);
        // The RTMP task has no server. At the limit, startPipeline therefore logs nothing, as in
        // emptyDescription, and only the size check can produce a line.
        QVERIFY(manager_->userAddProcessingTask(ProcessingTask::Rtmp, {}));
        vela::TaskParameter* url = manager_->processingTasks().at(0)->parameterByName("URL");
        // The description is measured with an empty URL to find the size of everything except the
        // URL text.
        url->setValStr(QString());
        const int bare = manager_->pipelineDescription().size();
        // The padding is plain ASCII, one byte per character, so the total is exactly sizeBytes.
        // For example, if the bare size were 300, the 400001 row would add 399701 'u' characters.
        url->setValStr(QString(sizeBytes - bare, QLatin1Char('u')));
        QCOMPARE(manager_->pipelineDescription().size(), sizeBytes);
        manager_->startPipeline();
        QCOMPARE(model_.takeLines(), lines);
    }

    // The manager's tasks and links go with it, through the event loop.
    void destructionFreesTheGraph() {
        // QPointer becomes null once the object is deleted, which lets the test observe the
        // deferred deletes.
        QPointer<ProcessingTask> a = addTask("A");
        QPointer<ProcessingTask> b = addTask("B");
        QVERIFY(link(a, b));
        QPointer<QObject> edge = manager_->processingTasksLinks().at(0);
        // Resetting the manager only schedules its tasks and links for deletion. They disappear at
        // the flush that follows.
        manager_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a == nullptr && b == nullptr && edge == nullptr);
    }
};

LUMORA_QTEST_MAIN(PipelineManagerTest)
#include "PipelineManagerTest.moc"
