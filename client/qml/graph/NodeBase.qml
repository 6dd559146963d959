import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraGraph 1.0 as Qan
import "../components"

// The look every node shares: an icon top left, the content text in the middle, an alert icon and a busy
// indicator top right, and the node's coordinates under it on request. A node that is not expandable grows
// with its text; an expandable one (a frame for other nodes) sets its own height.
Qan.Node {
    id: node

    property int nodeType: -1
    property bool expandable: false
    property string content: ""
    property bool contentAnchoredToTop: false
    property url iconSource: ""
    property int iconSize: 18
    property int iconMargin: 2
    property bool showBusyIndicator: false
    property bool showAlert: false
    property url alertIconSource: "qrc:/resources/images/warning_amber_yellow_36dg.svg"
    // Written by the graph into every node.
    property bool showLocation: false
    property real currentZoom: 1
    readonly property int borderWidth: Math.max(1, Math.ceil(1 / Math.max(currentZoom, 0.0001)))
    readonly property alias contentLineCount: contentText.lineCount
    readonly property alias contentFontHeight: fontMetrics.height

    kind: nodeType
    resizable: false
    dropTarget: false
    width: 120
    height: expandable ? 50 : contentText.lineCount > 1
            ? Math.max(50, 2 * iconSize + fontMetrics.height * contentText.lineCount) : 50

    FontMetrics {
        id: fontMetrics
        font: contentText.font
    }

    Rectangle {
        objectName: "nodeFrame"
        anchors.fill: parent
        radius: 4
        color: "#37474f"
        border.width: node.showAlert || node.selected ? node.borderWidth + 1 : node.borderWidth
        border.color: node.showAlert ? Style.warningColor : node.selected ? Style.mainaccent : "#90a4ae"
    }
    Image {
        objectName: "nodeIcon"
        visible: node.iconSource != ""
        source: node.iconSource
        x: node.iconMargin
        y: node.iconMargin
        width: node.iconSize
        height: node.iconSize
        sourceSize: Qt.size(node.iconSize, node.iconSize)
        fillMode: Image.PreserveAspectFit
    }
    Text {
        id: contentText
        objectName: "nodeContent"
        // The full width: a node that takes more than one line grows by an icon's height above and below
        // its text, so the corner icons stay clear of it.
        x: 6
        y: node.contentAnchoredToTop ? node.iconSize + 2 * node.iconMargin : (node.height - height) / 2
        width: node.width - 12
        text: node.content
        color: Style.textcolor
        font.pixelSize: 12
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
    Image {
        id: alertIcon
        objectName: "nodeAlert"
        visible: node.showAlert
        source: node.alertIconSource
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 2
        width: 18
        height: 18
        sourceSize: Qt.size(18, 18)
    }
    BusyIndicator {
        objectName: "nodeBusy"
        visible: node.showBusyIndicator
        running: visible
        width: 20
        height: 20
        padding: 0
        anchors.top: parent.top
        anchors.right: node.showAlert ? alertIcon.left : parent.right
        anchors.margins: 1
    }
    Text {
        objectName: "nodeLocation"
        visible: node.showLocation
        text: "(x:" + Math.floor(node.x) + ",y:" + Math.floor(node.y) + ")"
        color: Style.textcolor
        font.pixelSize: 10
        anchors.top: parent.bottom
        anchors.right: parent.right
        anchors.topMargin: 2
    }
}
