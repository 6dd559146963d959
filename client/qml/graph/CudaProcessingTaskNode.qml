import QtQuick 2.15

// One task of a GPU, drawn inside its expanded GPU node. The alert stays up while the task cannot run,
// e.g. while its plug-in is missing on the server.
NodeBase {
    id: node

    // The task, its GPU and its server; all owned by the server's model.
    property var taskModel: null
    property var cudaDeviceModel: null
    property var serverModel: null

    nodeType: GraphCommon.CudaProcessingTask
    content: taskModel ? taskModel.name + (taskModel.alias !== "" ? " [" + taskModel.alias + "]" : "") : ""
    showAlert: taskModel ? !taskModel.available : false
}
