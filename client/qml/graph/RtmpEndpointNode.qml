import QtQuick 2.15

// An RTMP server that a server's encoders stream to.
RecordingDeviceNode {
    id: node

    property alias rtmpModel: node.recordingDeviceModel

    nodeType: GraphCommon.RtmpEndpoint
    content: rtmpModel ? rtmpModel.name : ""
    iconSource: "qrc:/resources/images/cloud_white_36dp.svg"
}
