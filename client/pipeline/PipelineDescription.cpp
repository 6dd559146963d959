// The pipeline description: the JSON text that startPipeline sends to every capture server.

#include "devices/CudaDevice.h"
#include "devices/IDeviceHost.h"
#include "pipeline/PipelineGraphDirectedEdge.h"
#include "pipeline/PipelineManager.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vela {

// A task becomes one JSON vertex. Its id, numeric type and name are always present. Its server's
// ip and port, and its GPU's uuid and index, appear only when the task has them. Then come the
// parameters whose values serialize, followed by its input and output ports.
QJsonObject PipelineManager::vertexDescription(const ProcessingTask& task) const {
    QJsonObject vertex{{QLatin1String("id"), task.id()},
                       {QLatin1String("type"), static_cast<int>(task.type())},
                       {QLatin1String("name"), task.name()}};
    if (const IDeviceHost* server = task.server()) {
        vertex.insert(QLatin1String("server"), QJsonObject{{QLatin1String("ip"), server->hostIp()},
                                                           {QLatin1String("port"), server->hostPort()}});
    }
    if (const CudaDevice* gpu = task.gpuDevice()) {
        // The uuid's raw bytes are written as base64 so they fit in a JSON string.
        vertex.insert(QLatin1String("gpuDeviceUuid"), QString::fromLatin1(gpu->uuid().toBase64()));
        vertex.insert(QLatin1String("gpuDeviceIdIdx"), gpu->id());
    }
    QJsonArray parameters;
    for (const TaskParameter* parameter : task.parameterList()) {
        // A value that cannot be written (the encoder's recording device) leaves the parameter out.
        QJsonObject entry;
        // valueToJson writes the value into the entry first; name and type are added only when it
        // succeeds.
        if (parameter->valueToJson(entry)) {
            entry.insert(QLatin1String("name"), parameter->name());
            entry.insert(QLatin1String("type"), static_cast<int>(parameter->type()));
            parameters.append(entry);
        }
    }
    vertex.insert(QLatin1String("parameters"), parameters);
    vertex.insert(QLatin1String("inputs"), portsToJson(task.inputList()));
    vertex.insert(QLatin1String("outputs"), portsToJson(task.outputList()));
    return vertex;
}

// Vertices follow the order in which tasks were added, and edges follow link order. Each edge
// names its ends by task id and port name, not by object.
QByteArray PipelineManager::pipelineDescription() const {
    QJsonArray vertices;
    for (const ProcessingTask* task : processingTasks_) {
        vertices.append(vertexDescription(*task));
    }
    QJsonArray edges;
    for (const PipelineGraphDirectedEdge* link : links_) {
        // A link with any end unset is left out, so none of its four ends is dereferenced.
        if (!link->isComplete()) {
            continue;
        }
        edges.append(
            QJsonObject{{QLatin1String("srcVertexId"), link->src()->id()},
                        {QLatin1String("srcVertexOutPortName"), link->srcOutputTaskParameter()->name()},
                        {QLatin1String("dstVertexId"), link->dst()->id()},
                        {QLatin1String("dstVertexInPortName"), link->dstInputTaskParameter()->name()}});
    }
    // QJsonObject keeps its keys sorted, so the text is the same for the same graph.
    const QJsonObject description{{QLatin1String("vertices"), vertices},
                                  {QLatin1String("directedEdges"), edges}};
    // The compact form carries no whitespace, so the size startPipeline checks against
    // maxPipelineJsonBytes is the size of the text actually sent.
    return QJsonDocument(description).toJson(QJsonDocument::Compact);
}

} // namespace vela
