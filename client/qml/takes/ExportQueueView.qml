import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import LumoraPro 1.0
import "../components"

// The operator's control of the exports: the format and the post-export script, the queue (the next to start
// at the bottom), the export the servers are working on, and each server's progress with it.
Rectangle {
    id: root

    property var exporter: lumoraBackEnd.exporter
    property int rowHeight: 35
    readonly property var currentExport: exporter && exporter.currentExport ? exporter.currentExport : null
    readonly property bool currentExportValid: currentExport !== undefined && currentExport !== null
    readonly property bool queueEmpty: !exporter || exporter.exportQueue.length === 0
    readonly property var formats: [
        { text: "Raw Data", value: 0 }, { text: "Adobe Dng", value: 1 }, { text: "TIFF", value: 2 },
        { text: "JPEG", value: 3 }, { text: "H264", value: 4 }, { text: "H265", value: 5 }
    ]

    function formatIndex(value) {
        for (let i = 0; i < formats.length; ++i) {
            if (formats[i].value === value)
                return i
        }
        return 0
    }

    color: Style.mainbg
    implicitWidth: 340
    implicitHeight: header.height + column.implicitHeight + 2 * Style.standardMargin

    SideBarHeader {
        id: header
        objectName: "exportHeader"
        text: qsTr("Export Utility")
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        implicitWidth: 300
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 2 * Style.standardMargin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Style.standardMargin
            y: Style.standardMargin
            width: flick.width - 2 * Style.standardMargin
            spacing: Style.standardMargin

            RowLayout {
                spacing: Style.standardMargin
                InfoText { text: "Export Image Format: " }
                ComboBox {
                    id: formatCombo
                    objectName: "formatCombo"
                    model: root.formats
                    textRole: "text"
                    valueRole: "value"
                    Layout.fillWidth: true
                    Component.onCompleted: currentIndex = root.formatIndex(root.exporter.exportFormatInt)
                    onVisibleChanged: {
                        if (visible)
                            currentIndex = root.formatIndex(root.exporter.exportFormatInt)
                    }
                    onActivated: root.exporter.exportFormatInt = root.formats[index].value
                }
            }

            RowLayout {
                spacing: Style.standardMargin
                InfoText { text: "Post Export Script: "; font.bold: true }
                InfoText {
                    objectName: "scriptText"
                    text: root.exporter.scriptPath.length > 0 ? root.exporter.scriptPath : "N/A"
                    elide: Text.ElideLeft
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "chooseScriptButton"
                    icon.source: "qrc:/resources/images/folder_white_36dp.svg"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Choose the post export script")
                    onClicked: scriptDialog.open()
                }
                ToolButton {
                    objectName: "clearScriptButton"
                    visible: root.exporter.scriptPath.length > 0
                    icon.source: "qrc:/resources/images/clear_white_36dp.svg"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Run no script after an export")
                    onClicked: root.exporter.setPostExportScriptUrl("")
                }
            }

            Separator { Layout.fillWidth: true }

            RowLayout {
                spacing: Style.standardMargin
                InfoText { text: "Export Queue: "; Layout.fillWidth: true }
                DisableableButton {
                    objectName: "pauseButton"
                    flat: true
                    compact: true
                    reason: root.queueEmpty ? qsTr("The queue is empty") : ""
                    Layout.preferredHeight: root.rowHeight
                    Layout.preferredWidth: 50
                    icon.source: root.exporter.paused ? "qrc:/resources/images/play_arrow_white_36dp.svg"
                                                      : "qrc:/resources/images/pause_white_36dp.svg"
                    tooltip: root.exporter.paused ? "Resume export from queue"
                                                  : "Pause queue after current take is exported"
                    onClicked: root.exporter.paused = !root.exporter.paused
                }
                DisableableButton {
                    objectName: "clearQueueButton"
                    flat: true
                    compact: true
                    reason: root.queueEmpty ? qsTr("The queue is empty") : ""
                    Layout.preferredHeight: root.rowHeight
                    Layout.preferredWidth: 50
                    icon.source: "qrc:/resources/images/delete_sweep_white_36dp.svg"
                    tooltip: "Remove all queued items"
                    onClicked: clearDialog.open()
                }
            }

            ExportQueueList {
                id: queueList
                objectName: "queueList"
                exporter: root.exporter
                rowHeight: root.rowHeight
                Layout.fillWidth: true
                Layout.preferredHeight: contentHeight
            }

            RowLayout {
                objectName: "currentExportRow"
                visible: root.currentExportValid
                spacing: Style.standardMargin
                InfoText { text: "Current Export: " }
                Rectangle {
                    color: "transparent"
                    border.width: 2
                    border.color: Style.mainaccent
                    radius: 2
                    Layout.fillWidth: true
                    Layout.preferredHeight: root.rowHeight
                    InfoText {
                        objectName: "currentExportName"
                        anchors.fill: parent
                        anchors.leftMargin: Style.standardMargin
                        anchors.rightMargin: Style.standardMargin
                        verticalAlignment: Text.AlignVCenter
                        text: root.currentExportValid ? root.currentExport.displayName : ""
                        elide: Text.ElideRight
                    }
                }
                Image {
                    objectName: "cancellingIcon"
                    visible: root.exporter.currentCancelled
                    source: "qrc:/resources/images/hourglass_empty_white_36dp.svg"
                    sourceSize.width: 24
                    sourceSize.height: 24
                    ToolTip.visible: cancellingHover.hovered
                    ToolTip.text: "Cancelling Export..."
                    HoverHandler { id: cancellingHover }
                }
                DisableableButton {
                    objectName: "cancelExportButton"
                    flat: true
                    compact: true
                    reason: root.exporter.currentCancelled ? qsTr("Already cancelling: waiting for the servers to stop") : ""
                    icon.source: "qrc:/resources/images/clear_white_36dp.svg"
                    tooltip: "Cancel " + (root.currentExportValid ? root.currentExport.displayName : "") + " Export"
                    onClicked: cancelDialog.open()
                }
            }

            Separator { Layout.fillWidth: true }

            InfoText { text: "Servers" }
            Column {
                objectName: "serverRows"
                Layout.fillWidth: true
                Repeater {
                    model: lumoraBackEnd.serverlist ? lumoraBackEnd.serverlist.servers : null
                    ExportServerProgress {
                        width: column.width
                        server: itemData
                        rowHeight: root.rowHeight
                        shaded: index % 2 === 1
                    }
                }
            }
        }
    }

    Dialog {
        id: clearDialog
        objectName: "clearQueueDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Remove all " + (root.exporter ? root.exporter.exportQueue.length : 0) + " items from the queue?"
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: root.exporter.clearExportQueue()
    }

    Dialog {
        id: cancelDialog
        objectName: "cancelExportDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // A blank between the words and the name: run together they read as one misspelt word.
        title: "Cancel the export of take " + (root.currentExportValid ? root.currentExport.displayName : "") + "?"
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: root.exporter.cancelCurrentExport()
    }

    Platform.FileDialog {
        id: scriptDialog
        title: "Please a script to be run on export completion"
        fileMode: Platform.FileDialog.OpenFile
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        onAccepted: {
            root.exporter.setPostExportScriptUrl(file)
            // Begin the next choice where this one was found.
            folder = String(file).replace(/\/[^\/]*$/, "")
        }
    }
}
