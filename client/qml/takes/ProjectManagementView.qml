import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15 // after QtQuick: its Binding has restoreMode
import "../components"

// The "Project" tab: the export queue in a collapsible side bar on the left, the projects on the right.
Item {
    id: root

    readonly property int queuePreferredWidth: 400
    property alias splitView: split
    property alias projectView: projectView

    VerticalSplitView {
        id: split
        anchors.fill: parent

        readonly property var queueHandle: getHandleAt(0)
        property real lastQueueWidth: root.queuePreferredWidth

        Rectangle {
            id: queueBar
            objectName: "exportQueueSideBar"
            SplitView.preferredWidth: root.queuePreferredWidth
            color: Style.controlsBg
            clip: true

            ExportQueueView {
                objectName: "exportQueueView"
                anchors.fill: parent
            }
        }

        ProjectView {
            id: projectView
            objectName: "projectView"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 100
        }
    }

    Connections {
        target: split.queueHandle
        ignoreUnknownSignals: true
        function onCloseRequested() {
            split.lastQueueWidth = queueBar.width
            queueBar.SplitView.preferredWidth = 0
        }
        function onOpenRequested() {
            queueBar.SplitView.preferredWidth = split.lastQueueWidth > 0 ? split.lastQueueWidth
                                                                         : root.queuePreferredWidth
        }
    }
    Binding {
        target: split.queueHandle
        when: split.queueHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsable"
        value: true
    }
    Binding {
        target: split.queueHandle
        when: split.queueHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsed"
        value: queueBar.width < 1
    }
}
