/*
 * Keeps the pipeline graph in four containers that every add and remove updates together.
 * processingTasks_ and links_ back the QML models, vertexRecords_ holds each task's adjacency, and
 * tasksById_ maps ids to tasks. A task counts as in the graph only while it has both a record and
 * an id entry. Link ends pass checkLinkEnds, and a new link must also pass reaches so that no
 * cycle forms. Removed tasks and links go through deleteLater. startPipeline serializes the graph
 * with pipelineDescription and hands the text to the server list.
 */
#include "pipeline/PipelineManager.h"

#include "log/LogMessageList.h"
#include "log/QtFormat.h"
#include "pipeline/IPipelineHosts.h"
#include "pipeline/PipelineGraphDirectedEdge.h"

#include "platform/graph/ObjectListModel.h"

#include <QLoggingCategory>
#include <QSet>

#include <limits>
#include <utility>
#include <vector>

namespace vela {

namespace {
// Debug category used only by traversePipelineGraph's trace.
Q_LOGGING_CATEGORY(lc, "lumora.pipeline")
} // namespace

PipelineManager::PipelineManager(const ApplicationContext& context, IPipelineHosts* serverList,
                                 RecordingManager* recordingManager, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList), recordingManager_(recordingManager) {}

PipelineManager::~PipelineManager() {
    // The records hold only pointers to tasks and links, so they can go first; the tasks and links
    // themselves are freed later by the event loop.
    vertexRecords_.clear();
    for (PipelineGraphDirectedEdge* link : links_) {
        link->deleteLater();
    }
    // The manager owns its tasks: they go the same way, so a view still holding one is never left with a
    // deleted object inside a call.
    for (ProcessingTask* task : processingTasks_) {
        task->deleteLater();
    }
}

QAbstractItemModel* PipelineManager::processingTasksModel() {
    return processingTasks_.model();
}

QAbstractItemModel* PipelineManager::processingTasksLinksModel() {
    return links_.model();
}

// When the context has no log list, the message is dropped.
void PipelineManager::writeLog(LogLevel level, const std::string& message) const {
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, fmt::format("[Pipeline] {}", message));
    }
}

const PipelineManager::VertexRecord* PipelineManager::vertexRecord(const ProcessingTask* task) const {
    return recordOf(task);
}

// The method is const, yet the record it returns is not: the records sit behind unique_ptr, so the
// map's constness does not reach them, and callers change adjacency through it.
PipelineManager::VertexRecord* PipelineManager::recordOf(const ProcessingTask* task) const {
    const auto found = vertexRecords_.find(task);
    return found != vertexRecords_.end() ? found->second.get() : nullptr;
}

// Example: with lastTaskId_ 4 and tasks 5 and 6 present, it tries 5, then 6, and returns 7. Ids of
// removed tasks come back only when the counter wraps around to them.
int PipelineManager::nextFreeTaskId() {
    int id = lastTaskId_;
    do {
        id = id == std::numeric_limits<int>::max() ? 0 : id + 1;
    } while (tasksById_.contains(id));
    lastTaskId_ = id;
    return id;
}

bool PipelineManager::userAddProcessingTask(vela::ProcessingTask::Type type, QVariant taskVariantInfo,
                                            vela::IDeviceHost* server, vela::CudaDevice* gpuDevice) {
    // The id is taken before the task exists, so if creation fails lastTaskId_ has still advanced
    // and that id is skipped.
    const int id = nextFreeTaskId();
    QString errorText;
    std::unique_ptr<ProcessingTask> task(
        createProcessingTask(context_, false, type, id, taskVariantInfo, server, gpuDevice, errorText));
    // A new task whose pointer already has a record, or whose id is taken, would break the
    // one-record-one-id rule, so it is deleted through reset and reported as a failure.
    if (task != nullptr && (vertexRecords_.count(task.get()) != 0 || tasksById_.contains(task->id()))) {
        errorText =
            QStringLiteral("The processing task %1 could not be added to the graph!").arg(task->name());
        task.reset();
    }
    if (task == nullptr) {
        log(LogLevel::Error, "Failed to add processing task. {}", errorText);
        return false;
    }
    // The record and the id entry are written before the task joins processingTasks_. By the time
    // the model shows the task, lookups on it already work. release hands ownership over only at
    // that last step.
    auto record = std::make_unique<VertexRecord>();
    record->task = task.get();
    vertexRecords_.emplace(task.get(), std::move(record));
    tasksById_.insert(task->id(), task.get());
    processingTasks_.append(task.release());
    return true;
}

bool PipelineManager::userAddProcessingTask(vela::ProcessingTask::Type type, QVariant taskVariantInfo,
                                            vela::IDeviceHost* server) {
    // The shorter overloads pass null for the server and GPU they lack.
    return userAddProcessingTask(type, std::move(taskVariantInfo), server, nullptr);
}

bool PipelineManager::userAddProcessingTask(vela::ProcessingTask::Type type, QVariant taskVariantInfo) {
    return userAddProcessingTask(type, std::move(taskVariantInfo), nullptr, nullptr);
}

// Removes the link from links_, and so from its model, at once. The caller must also take it out
// of the source record's outputEdges, which this never touches.
void PipelineManager::dropLink(PipelineGraphDirectedEdge* link) {
    links_.remove(link);
    link->deleteLater();
}

// Order matters here. First the predecessors' links into this task go, then the task's own output
// links, then the back-pointers in its successors. Only after that are the record, the id entry
// and the task removed, so no record is left pointing at the erased one.
bool PipelineManager::userRemoveProcessingTask(vela::ProcessingTask* task) {
    if (task == nullptr) {
        log(LogLevel::Error, "Failed to remove processing task. The task is null");
        return false;
    }
    VertexRecord* record = recordOf(task);
    if (record == nullptr || !tasksById_.contains(task->id())) {
        log(LogLevel::Error, "Failed to remove processing task {}. The graph does not contain such task",
            task->name());
        return false;
    }
    // Only the predecessor's own lists change inside this loop, never record->predecessors, so
    // iterating it stays valid.
    for (VertexRecord* predecessor : std::as_const(record->predecessors)) {
        QList<PipelineGraphDirectedEdge*>& edges = predecessor->outputEdges;
        for (auto it = edges.begin(); it != edges.end();) {
            if ((*it)->dst() == task) {
                dropLink(*it);
                it = edges.erase(it);
            } else {
                ++it;
            }
        }
        predecessor->successors.removeAll(record);
    }
    for (PipelineGraphDirectedEdge* link : std::as_const(record->outputEdges)) {
        dropLink(link);
    }
    record->outputEdges.clear();
    for (VertexRecord* successor : std::as_const(record->successors)) {
        successor->predecessors.removeAll(record);
    }
    // Erasing destroys the record; by now no other record's lists point at it.
    vertexRecords_.erase(task);
    tasksById_.remove(task->id());
    processingTasks_.remove(task);
    task->deleteLater();
    return true;
}

// Checks, in order: all four ends are non-null; both tasks have a record and an id entry; the
// records hold tasks; and each port belongs to its task's output or input list. The `change`
// argument only picks the verb in the message.
bool PipelineManager::checkLinkEnds(LinkChange change, ProcessingTask* src,
                                    TaskIoParameter* srcOutputTaskParameter, ProcessingTask* dst,
                                    TaskIoParameter* dstInputTaskParameter) {
    const char* what = change == LinkChange::Add ? "add" : "remove";
    if (src == nullptr || srcOutputTaskParameter == nullptr || dst == nullptr ||
        dstInputTaskParameter == nullptr) {
        log(LogLevel::Error,
            "Failed to {} link between processing tasks. One or more information about the link is missing.",
            what);
        return false;
    }
    const auto srcRecord = vertexRecords_.find(src);
    const auto dstRecord = vertexRecords_.find(dst);
    if (srcRecord == vertexRecords_.end() || dstRecord == vertexRecords_.end() ||
        !tasksById_.contains(src->id()) || !tasksById_.contains(dst->id())) {
        log(LogLevel::Error,
            "Failed to {} link between processing tasks. The graph does not contain either the source or "
            "destination task.",
            what);
        return false;
    }
    if (srcRecord->second == nullptr || dstRecord->second == nullptr || srcRecord->second->task == nullptr ||
        dstRecord->second->task == nullptr) {
        log(LogLevel::Error,
            "Failed to {} link between processing tasks. Source and/or destination tasks stored in the graph "
            "are "
            "null.",
            what);
        return false;
    }
    if (!src->outputList().contains(srcOutputTaskParameter) ||
        !dst->inputList().contains(dstInputTaskParameter)) {
        log(LogLevel::Error,
            "Failed to {} link between processing tasks. Source and/or destination ports do not exist in "
            "their "
            "respective tasks.",
            what);
        return false;
    }
    return true;
}

// Example: with links A→B and B→C, adding C→A calls reaches(A, C), which pops A, then B, then C
// and returns true, so the link is refused. A link from a task to itself is refused at once,
// because from equals to.
bool PipelineManager::reaches(const VertexRecord* from, const VertexRecord* to) {
    // Depth first along the successor lists; a stack of its own, so a long chain cannot exhaust the call
    // stack.
    QSet<const VertexRecord*> entered{from};
    std::vector<const VertexRecord*> pending{from};
    while (!pending.empty()) {
        const VertexRecord* record = pending.back();
        pending.pop_back();
        if (record == to) {
            return true;
        }
        // Pushed in reverse, so the first successor is entered first.
        for (auto it = record->successors.crbegin(); it != record->successors.crend(); ++it) {
            // Marking at push time means each record is pushed at most once, even where two paths
            // meet at one task.
            if (!entered.contains(*it)) {
                entered.insert(*it);
                pending.push_back(*it);
            }
        }
    }
    return false;
}

bool PipelineManager::userAddLinkProcessingTasks(vela::ProcessingTask* src,
                                                 vela::TaskIoParameter* srcOutputTaskParameter,
                                                 vela::ProcessingTask* dst,
                                                 vela::TaskIoParameter* dstInputTaskParameter) {
    if (!checkLinkEnds(LinkChange::Add, src, srcOutputTaskParameter, dst, dstInputTaskParameter)) {
        return false;
    }
    VertexRecord* srcRecord = recordOf(src);
    VertexRecord* dstRecord = recordOf(dst);
    // If dst already reaches src, a link src→dst would close a cycle.
    if (reaches(dstRecord, srcRecord)) {
        log(LogLevel::Warning,
            "Failed to add link between processing tasks to avoid a cycle. Please, make sure the destination "
            "task "
            "{} is not already directly/indirectly connected to the source task {}",
            dst->name(), src->name());
        return false;
    }
    auto* link = new PipelineGraphDirectedEdge(src, srcOutputTaskParameter, dst, dstInputTaskParameter);
    links_.append(link);
    srcRecord->outputEdges.append(link);
    // Links between the same two tasks through different ports share one successor entry. Example:
    // A.out1→B.in1 counts 1 and adds B to A's successors; a later A.out2→B.in2 counts 2 and leaves
    // both adjacency lists alone.
    const auto linksToDst =
        std::count_if(srcRecord->outputEdges.cbegin(), srcRecord->outputEdges.cend(),
                      [dst](const PipelineGraphDirectedEdge* edge) { return edge->dst() == dst; });
    if (linksToDst == 1) {
        srcRecord->successors.append(dstRecord);
        dstRecord->predecessors.append(srcRecord);
    }
    return true;
}

bool PipelineManager::userRemoveLinkProcessingTasks(vela::ProcessingTask* src,
                                                    vela::TaskIoParameter* srcOutputTaskParameter,
                                                    vela::ProcessingTask* dst,
                                                    vela::TaskIoParameter* dstInputTaskParameter) {
    if (!checkLinkEnds(LinkChange::Remove, src, srcOutputTaskParameter, dst, dstInputTaskParameter)) {
        return false;
    }
    VertexRecord* srcRecord = recordOf(src);
    VertexRecord* dstRecord = recordOf(dst);
    QList<PipelineGraphDirectedEdge*>& edges = srcRecord->outputEdges;
    // Records whether a link through other ports still joins src to dst. Only when none remains
    // are the successor and predecessor entries dropped, which keeps each pair listed once while
    // any link joins them.
    bool linkToDstLeft = false;
    for (auto it = edges.begin(); it != edges.end();) {
        if ((*it)->joins(src, srcOutputTaskParameter, dst, dstInputTaskParameter)) {
            dropLink(*it);
            it = edges.erase(it);
        } else {
            linkToDstLeft = linkToDstLeft || (*it)->dst() == dst;
            ++it;
        }
    }
    if (!linkToDstLeft) {
        srcRecord->successors.removeAll(dstRecord);
        dstRecord->predecessors.removeAll(srcRecord);
    }
    return true;
}

void PipelineManager::traversePipelineGraph() {
    qCDebug(lc).noquote() << "Traversing graph";
    QSet<const VertexRecord*> visited;
    const auto visit = [&visited](const VertexRecord* record) {
        visited.insert(record);
        const ProcessingTask* task = record->task;
        qCDebug(lc).noquote() << QStringLiteral(
                                     "Visited vertex name:alias %1:%2 with parent:children count %3:%4 "
                                     "ouputEdges: %5 isStartVertex: %6")
                                     .arg(task->name(), task->alias())
                                     .arg(record->predecessors.size())
                                     .arg(record->successors.size())
                                     .arg(record->outputEdges.size())
                                     .arg(task->inputList().isEmpty() ? 1 : 0);
    };
    // Every vertex starts a walk, visited or not; the walks share what they visited. Records in the order
    // their tasks were added, so the trace reads the same every time.
    for (const ProcessingTask* start : processingTasks_) {
        // Relies on every task in processingTasks_ having a record, which adding and removing
        // tasks keep true.
        const VertexRecord* root = recordOf(start);
        visit(root);
        // Each frame: a record and the next of its successors to step into.
        std::vector<std::pair<const VertexRecord*, int>> path{{root, 0}};
        while (!path.empty()) {
            // This reference into the last frame lets next++ advance that frame in place. It is
            // not used after emplace_back, which may reallocate the vector.
            auto& [record, next] = path.back();
            if (next >= record->successors.size()) {
                path.pop_back();
                continue;
            }
            const VertexRecord* successor = record->successors.at(next++);
            if (!visited.contains(successor)) {
                visit(successor);
                path.emplace_back(successor, 0);
            }
        }
    }
}

// The size check comes before the null check on the server list, so an oversized graph is logged
// even when there are no servers. Without a server list the call returns silently.
void PipelineManager::startPipeline() {
    const QByteArray description = pipelineDescription();
    if (description.size() > maxPipelineJsonBytes) {
        log(LogLevel::Error,
            "Unable to start pipeline due to its size of {} bytes. The maximum limit for a pipeline is {} "
            "bytes. "
            "Please, remove a few processing tasks before proceeding.",
            description.size(), maxPipelineJsonBytes);
        return;
    }
    if (serverList_ == nullptr) {
        return;
    }
    serverList_->startPipelineOnServers(description);
}

} // namespace vela
