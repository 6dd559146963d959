import QtQuick 2.15

// The kinds of node of the system and data-flow graphs; a node's kind picks its side-bar panel.
QtObject {
    enum NodeType {
        Camera,
        Nic,
        Server,
        Storage,
        StorageGroup,
        CudaDevice,
        CudaProcessingTask,
        RtmpEndpoint,
        CameraGroup,
        ProcessingTask
    }
}
