import QtQuick 2.15

// What every recording destination of a server has in common in the graph: its server and its model.
NodeBase {
    property var serverModel: null
    property var recordingDeviceModel: null
}
