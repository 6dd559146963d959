import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"
import QtQml 2.15 // after QtQuick: its Binding has restoreMode

// The "Playback" tab: the recordings list in a collapsible side bar on the left, the player on the right.
// Leaving the tab ends the playback (and its session on the server); coming back opens the list again.
Item {
    id: playbackView

    property var manager: lumoraBackEnd.playback
    property alias recordsView: recordsView
    property alias player: player
    property alias splitView: split
    readonly property int recordsPreferredWidth: 300

    function showRecords() {
        if (recordsBar.width < 1)
            recordsBar.SplitView.preferredWidth = split.lastRecordsWidth > 0 ? split.lastRecordsWidth
                                                                             : recordsPreferredWidth
    }

    onVisibleChanged: {
        if (visible)
            showRecords()
        else
            manager.reset()
    }

    VerticalSplitView {
        id: split
        anchors.fill: parent

        readonly property var recordsHandle: getHandleAt(0)
        property real lastRecordsWidth: playbackView.recordsPreferredWidth

        Rectangle {
            id: recordsBar
            objectName: "recordsSideBar"
            SplitView.preferredWidth: playbackView.recordsPreferredWidth
            color: Style.controlsBg
            clip: true

            RecordsView {
                id: recordsView
                objectName: "recordsView"
                anchors.fill: parent
                manager: playbackView.manager
            }
        }

        PlaybackPlayer {
            id: player
            objectName: "playbackPlayer"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 720
            manager: playbackView.manager
        }
    }

    Connections {
        target: split.recordsHandle
        ignoreUnknownSignals: true
        function onCloseRequested() {
            split.lastRecordsWidth = recordsBar.width
            recordsBar.SplitView.preferredWidth = 0
        }
        function onOpenRequested() { playbackView.showRecords() }
    }
    Binding {
        target: split.recordsHandle
        when: split.recordsHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsable"
        value: true
    }
    Binding {
        target: split.recordsHandle
        when: split.recordsHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsed"
        value: recordsBar.width < 1
    }
}
