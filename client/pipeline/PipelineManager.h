#pragma once
// The processing pipeline the operator draws in the data-flow view: processing tasks as vertices and links
// from an output port of one task to an input port of another. It creates and removes tasks, adds and
// removes links while keeping the graph free of cycles, and sends the whole graph as one JSON description to
// every capture server. It owns the tasks and links and deletes them through the event loop. GUI thread
// only; the graph is neither saved nor restored.

#include "log/LogLevel.h"
#include "pipeline/ProcessingTask.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/RecordingRecords.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace vela {

class CudaDevice;
class PipelineGraphDirectedEdge;
class RecordingManager;
class IDeviceHost;
class IPipelineHosts;
class TaskIoParameter;

class PipelineManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* processingTasks READ processingTasksModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* processingTasksLinks READ processingTasksLinksModel CONSTANT)

public:
    // The size of the text field of the start-pipeline request: a longer description is never sent.
    static constexpr int maxPipelineJsonBytes = static_cast<int>(tessel::kMaxPipelineJsonBytes);

    // The graph's bookkeeping for one task: the tasks linked into it and out of it (each once, in the
    // order of their first link) and every link leaving it, in insertion order. Owned by the manager.
    struct VertexRecord {
        ProcessingTask* task = nullptr;
        QList<VertexRecord*> predecessors;
        QList<VertexRecord*> successors;
        QList<PipelineGraphDirectedEdge*> outputEdges;
    };

    // `context`, `serverList` and `recordingManager` are borrowed and outlive the manager.
    PipelineManager(const ApplicationContext& context, IPipelineHosts* serverList,
                    RecordingManager* recordingManager, QObject* parent = nullptr);
    // Frees the vertex records and hands every link and task to the event loop for deletion.
    ~PipelineManager() override;

    // A new task of `type` with `id`, or null with `errorText` saying why. `taskVariantInfo` carries what the
    // kind needs: the camera, the plug-in, the disk or the storage group. With `skipSetup` the task has no
    // parameters, ports or watched lists. The caller owns the task.
    static ProcessingTask* createProcessingTask(const ApplicationContext& context, bool skipSetup,
                                                ProcessingTask::Type type, int id,
                                                const QVariant& taskVariantInfo, IDeviceHost* server,
                                                CudaDevice* gpuDevice, QString& errorText);

    // Made on first use and kept by the manager.
    QAbstractItemModel* processingTasksModel();
    QAbstractItemModel* processingTasksLinksModel();
    const platform::graph::ObjectList<ProcessingTask>& processingTasks() const { return processingTasks_; }
    const platform::graph::ObjectList<PipelineGraphDirectedEdge>& processingTasksLinks() const {
        return links_;
    }
    // The task's record; null for a task not in the graph.
    const VertexRecord* vertexRecord(const ProcessingTask* task) const;
    // The task with that id, or null.
    ProcessingTask* taskById(int id) const { return tasksById_.value(id); }

    // The description startPipeline sends: compact JSON, keys sorted within every object.
    QByteArray pipelineDescription() const;

    // Each answers false, with the reason in the application log, when it changes nothing.
    Q_INVOKABLE bool userAddProcessingTask(vela::ProcessingTask::Type type, QVariant taskVariantInfo,
                                           vela::IDeviceHost* server, vela::CudaDevice* gpuDevice);
    Q_INVOKABLE bool userAddProcessingTask(vela::ProcessingTask::Type type, QVariant taskVariantInfo,
                                           vela::IDeviceHost* server);
    Q_INVOKABLE bool userAddProcessingTask(vela::ProcessingTask::Type type, QVariant taskVariantInfo);
    // Removes the task with every link into and out of it.
    Q_INVOKABLE bool userRemoveProcessingTask(vela::ProcessingTask* task);
    // Refused when the destination already reaches the source (the link would close a cycle).
    Q_INVOKABLE bool userAddLinkProcessingTasks(vela::ProcessingTask* src,
                                                vela::TaskIoParameter* srcOutputTaskParameter,
                                                vela::ProcessingTask* dst,
                                                vela::TaskIoParameter* dstInputTaskParameter);
    // Removes every link with these four ends; true also when there was none.
    Q_INVOKABLE bool userRemoveLinkProcessingTasks(vela::ProcessingTask* src,
                                                   vela::TaskIoParameter* srcOutputTaskParameter,
                                                   vela::ProcessingTask* dst,
                                                   vela::TaskIoParameter* dstInputTaskParameter);
    // Writes the graph, vertex by vertex, to the program's debug output.
    Q_INVOKABLE void traversePipelineGraph();
    // Sends the description to every server of the server list, in list order, when it fits the request.
    Q_INVOKABLE void startPipeline();

private:
    enum class LinkChange { Add, Remove };

    // "[Pipeline] {message}" at `level` in the application log.
    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }
    void writeLog(LogLevel level, const std::string& message) const;

    // The first id after the last one given that no task holds, wrapping past the largest int to 0.
    int nextFreeTaskId();
    VertexRecord* recordOf(const ProcessingTask* task) const;
    // Checks the four ends of a link against the graph; logs the reason and answers false when they fail.
    bool checkLinkEnds(LinkChange change, ProcessingTask* src, TaskIoParameter* srcOutputTaskParameter,
                       ProcessingTask* dst, TaskIoParameter* dstInputTaskParameter);
    // Whether `to` is reached from `from` along successor lists (at once when they are the same).
    static bool reaches(const VertexRecord* from, const VertexRecord* to);
    void dropLink(PipelineGraphDirectedEdge* link);
    QJsonObject vertexDescription(const ProcessingTask& task) const;

    const ApplicationContext& context_;
    IPipelineHosts* serverList_;
    RecordingManager* recordingManager_;                           // kept for the views; not used here
    platform::graph::ObjectList<ProcessingTask> processingTasks_;  // owned
    platform::graph::ObjectList<PipelineGraphDirectedEdge> links_; // owned
    std::unordered_map<const ProcessingTask*, std::unique_ptr<VertexRecord>> vertexRecords_;
    QHash<int, ProcessingTask*> tasksById_;
    int lastTaskId_ = -1;
};

} // namespace vela
