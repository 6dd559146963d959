import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One kind of capture of the listed project under an expandable header. Captures whose frames are gone
// cannot be chosen, nor, where `compressedNotPlayable`, those with an encoded camera recording.
Column {
    id: root

    property string title
    property var captures: []
    property var manager
    property bool compressedNotPlayable: false
    property alias header: header
    readonly property string compressedTip: qsTr("Playback of compressed recordings is not currently supported.")

    // A camera whose recording failed has no file extension: it holds nothing to play and decides nothing.
    function hasCompressedRecording(capture) {
        return capture.cameraData.some(data => data.recordingFileExtension !== ""
                                       && data.isCompressedRecording(data.recordingFileExtension))
    }

    SelectableExpandableHeader {
        id: header
        objectName: "sectionHeader"
        width: parent.width
        title: root.title
        expandable: root.captures.length > 0
        headerEnabled: false
    }

    Repeater {
        model: header.expandPanel ? root.captures : []

        // The hover area lies beside the entry, so the tool tip can say why an entry is disabled.
        delegate: Item {
            id: row
            objectName: "captureRow"
            readonly property var capture: modelData
            readonly property bool compressed: root.compressedNotPlayable && root.hasCompressedRecording(capture)
            // Why the entry cannot be chosen; empty when it can.
            readonly property string reason: capture.deleted ? qsTr("Deleted: its recordings are gone from the servers")
                                             : compressed ? root.compressedTip : ""
            readonly property bool playable: reason === ""
            readonly property bool selected: root.manager.capture === capture
            property alias entry: entry

            width: root.width
            height: Style.standardRowHeight

            ItemDelegate {
                id: entry
                objectName: "captureEntry"
                anchors.fill: parent
                leftPadding: 3 * Style.standardMargin
                enabled: row.playable
                highlighted: row.selected
                text: row.capture.displayName
                font.pixelSize: 14
                font.strikeout: row.capture.deleted
                onClicked: root.manager.capture = row.capture
            }
            Rectangle {
                visible: row.selected
                width: 4
                height: parent.height
                color: Style.mainaccent
            }
            MouseArea {
                id: hoverArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
            ToolTip.visible: hoverArea.containsMouse && !row.playable
            ToolTip.text: row.reason
        }
    }
}
