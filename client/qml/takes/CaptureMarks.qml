import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// The left part of a capture's or take's header: the capture's status, the name, and the marks for a deleted
// and for an exported capture.
RowLayout {
    id: root

    property var capture: null
    property string name

    spacing: Style.standardMargin
    clip: true

    StatusIndicatorSquare {
        objectName: "statusSquare"
        // A capture's status is only announced when it completes, so its deleted mark is followed too.
        severityLevel: !root.capture || root.capture.deleted ? 3 : root.capture.overallStatus
    }
    Text {
        objectName: "nameText"
        text: root.name
        font.bold: true
        font.pixelSize: 14
        color: Style.textcolor
        elide: Text.ElideRight
        // Room for the square and both marks; the name elides only when the header is narrow.
        Layout.maximumWidth: Math.max(20, root.width - 80)
    }
    Image {
        objectName: "deletedMark"
        visible: root.capture !== null && root.capture.deleted
        source: "qrc:/resources/images/delete_red_36dp.svg"
        sourceSize: Qt.size(22, 22)
    }
    Image {
        objectName: "exportedMark"
        visible: root.capture !== null && root.capture.exportLocations.length > 0
        source: "qrc:/resources/images/output_white_36dp.svg"
        sourceSize: Qt.size(20, 20)
    }
    Item { Layout.fillWidth: true }
}
