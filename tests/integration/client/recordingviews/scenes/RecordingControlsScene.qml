import QtQuick 2.15
import "qrc:/qml/takes"
import "qrc:/qml/components"

// The recording controls at the bottom of an area as wide as the live view beside the display-group bar.
Rectangle {
    width: 940
    height: 360
    color: Style.mainbg

    RecordingControls {
        objectName: "controls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
