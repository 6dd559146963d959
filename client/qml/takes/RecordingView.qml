import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"
import "../cameras"
import QtQml 2.15 // after QtQuick: its Binding has restoreMode

// The "Recording" tab: the display groups in a collapsible side bar on the left, the live view on the
// right. The live stream runs from the moment the tab is built visible; the main view pauses it while the
// Playback tab is open.
Item {
    id: recordingView

    property alias liveStreamView: liveStreamView
    property alias displayGroupsView: displayGroupsView
    property alias splitView: split
    readonly property int groupsPreferredWidth: 340

    function startAllStreaming() {
        liveStreamView.startLiveStream()
    }
    function stopAllStreaming() {
        liveStreamView.stopLiveStream()
    }

    Component.onCompleted: {
        if (visible)
            startAllStreaming()
    }

    VerticalSplitView {
        id: split
        anchors.fill: parent

        readonly property var groupsHandle: getHandleAt(0)
        property real lastGroupsWidth: recordingView.groupsPreferredWidth

        Rectangle {
            id: groupsBar
            objectName: "groupsSideBar"
            SplitView.preferredWidth: recordingView.groupsPreferredWidth
            color: Style.controlsBg
            clip: true

            DisplayGroupsView {
                id: displayGroupsView
                objectName: "displayGroupsView"
                anchors.fill: parent
            }
        }

        LiveStreamView {
            id: liveStreamView
            objectName: "liveStreamView"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 100
        }
    }

    Connections {
        target: split.groupsHandle
        ignoreUnknownSignals: true
        function onCloseRequested() {
            split.lastGroupsWidth = groupsBar.width
            groupsBar.SplitView.preferredWidth = 0
        }
        function onOpenRequested() {
            groupsBar.SplitView.preferredWidth = split.lastGroupsWidth > 0 ? split.lastGroupsWidth
                                                                          : recordingView.groupsPreferredWidth
        }
    }
    Binding {
        target: split.groupsHandle
        when: split.groupsHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsable"
        value: true
    }
    Binding {
        target: split.groupsHandle
        when: split.groupsHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsed"
        value: groupsBar.width < 1
    }
}
