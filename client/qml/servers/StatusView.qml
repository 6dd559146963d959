import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"
import "../app"

// The "System" tab: the system status tree on the left, the application log on the right. The handle folds
// the tree away and brings it back at the width it had.
VerticalSplitView {
    id: statusView

    property alias tree: statusTree
    // The servers the tree shows: the server list's model.
    property alias servers: statusTree.servers
    property real rememberedTreeWidth: width / 2
    readonly property var treeHandle: getHandleAt(0)

    function collapseTree() {
        if (treePane.width > 0)
            rememberedTreeWidth = treePane.width
        treePane.SplitView.preferredWidth = 0
    }
    function openTree() {
        treePane.SplitView.preferredWidth = rememberedTreeWidth > 0 ? rememberedTreeWidth : width / 2
    }

    onTreeHandleChanged: {
        if (!treeHandle)
            return
        treeHandle.collapsable = true
        treeHandle.collapsingDirection = "left"
        // Dragged to nothing counts as folded, any other width as open.
        treeHandle.collapsed = Qt.binding(function () { return treePane.width === 0 })
        treeHandle.closeRequested.connect(collapseTree)
        treeHandle.openRequested.connect(openTree)
    }

    Item {
        id: treePane
        objectName: "treePane"
        SplitView.preferredWidth: statusView.width / 2
        SplitView.minimumWidth: 0
        clip: true

        SystemStatusTree {
            id: statusTree
            objectName: "systemStatusTree"
            anchors.fill: parent
            anchors.margins: 4
        }
    }
    LogView {
        objectName: "logView"
        SplitView.fillWidth: true
    }
}
