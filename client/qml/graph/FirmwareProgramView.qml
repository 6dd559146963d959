import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import LumoraPro 1.0
import "../components"
import "panels"

// Programs firmware or a zipped XML description into the given cameras, or has them opened once with an XML
// description from a file. Programming restarts the cameras, so it waits until no camera of any server
// streams; loading an XML file only reopens them.
ColumnLayout {
    id: root

    property var camerasToUpdate: []
    readonly property bool anyCamerasStreaming: lumoraBackEnd.serverlist.numStreamingCameras > 0
    readonly property bool hasCameras: camerasToUpdate.length > 0
    readonly property bool programmingAllowed: hasCameras && !anyCamerasStreaming
    property alias firmwareRow: firmwareRow
    property alias xmlProgramRow: xmlProgramRow
    property alias xmlLoadRow: xmlLoadRow
    property alias confirmDialog: confirmDialog

    // "Program firmware", or why it cannot be done; the missing cameras are said first.
    function programTip(what) {
        if (!hasCameras)
            return qsTr("Program %1: No selected cameras").arg(what)
        if (anyCamerasStreaming)
            return qsTr("Program %1: Cannot program %1 with streaming cameras").arg(what)
        return qsTr("Program %1").arg(what)
    }

    // Asks before `row`'s action runs on the cameras given now; with none there is nothing to confirm.
    function confirm(row) {
        var cameras = camerasToUpdate.slice()
        confirmDialog.title = cameras.length > 0 ? row.question + cameras.length + " camera(s)?"
                                                 : qsTr("No cameras selected.")
        confirmDialog.standardButtons = cameras.length > 0 ? Dialog.Ok | Dialog.Cancel : Dialog.Cancel
        confirmDialog.ask(cameras.length > 0 ? function () { row.startConfirmed(row.fileUrl, cameras) } : null)
    }

    spacing: 2

    component FileRow: RowLayout {
        id: row

        property string chooseText
        property string chooseTip
        property string dialogTitle
        property var nameFilters
        property string labelText
        property string question
        property string startTip
        property bool startAllowed
        // The start button's tip comes from an area over it, as a disabled button reports no hover.
        property bool tipOnDisabled: false
        property url fileUrl: ""
        property alias chooseButton: chooseButton
        property alias startButton: startButton
        property alias fileLabel: fileLabel
        property alias fileText: fileText
        property alias fileDialog: fileDialog
        property alias tipArea: tipArea
        signal startRequested()
        signal startConfirmed(url fileUrl, var cameras)

        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        spacing: 6

        Button {
            id: chooseButton
            objectName: "chooseButton"
            text: row.chooseText
            Layout.preferredWidth: 64
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: row.chooseTip
            onClicked: fileDialog.open()
        }
        Label {
            id: fileLabel
            objectName: "fileLabel"
            visible: fileText.visible
            text: row.labelText
            font.bold: true
            color: Style.textcolor
        }
        Label {
            id: fileText
            objectName: "fileText"
            visible: row.fileUrl.toString() !== ""
            text: row.fileUrl
            elide: Text.ElideLeft
            color: Style.textcolor
            Layout.fillWidth: true
        }
        Item {
            visible: !fileText.visible
            Layout.fillWidth: true
        }
        Item {
            visible: fileText.visible
            implicitWidth: Style.iconButtonWidth
            implicitHeight: Style.iconButtonWidth

            ToolButton {
                id: startButton
                objectName: "startButton"
                anchors.fill: parent
                enabled: row.startAllowed
                icon.source: "qrc:/resources/images/system_update_white_36dp.svg"
                icon.width: 22
                icon.height: 22
                ToolTip.visible: (row.tipOnDisabled ? tipArea.containsMouse : hovered) && row.startTip !== ""
                ToolTip.delay: 400
                ToolTip.text: row.startTip
                onClicked: row.startRequested()
            }
            // Beside the button rather than in it: a disabled button disables its children too. It takes
            // no clicks; they go to the button below.
            MouseArea {
                id: tipArea
                anchors.fill: parent
                enabled: row.tipOnDisabled
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
        }

        Platform.FileDialog {
            id: fileDialog
            title: row.dialogTitle
            fileMode: Platform.FileDialog.OpenFile
            nameFilters: row.nameFilters
            folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
            onAccepted: {
                row.fileUrl = file
                // The next choice begins where this one was found.
                folder = String(file).replace(/\/[^\/]*$/, "")
            }
        }
    }

    FileRow {
        id: firmwareRow
        onStartRequested: root.confirm(firmwareRow)
        objectName: "firmwareRow"
        chooseText: "FW"
        chooseTip: qsTr("Select Firmware To Program")
        dialogTitle: qsTr("Please choose a firmware file to program")
        nameFilters: ["firmware file (*.bin *.rbf)"]
        labelText: qsTr("Firmware:")
        question: qsTr("Are you sure you want to update firmware for ")
        startTip: root.programTip(qsTr("firmware"))
        startAllowed: root.programmingAllowed
        tipOnDisabled: true
        onStartConfirmed: lumoraBackEnd.serverlist.userUpdateFirmware(fileUrl, cameras)
    }
    FileRow {
        id: xmlProgramRow
        onStartRequested: root.confirm(xmlProgramRow)
        objectName: "xmlProgramRow"
        chooseText: "XML"
        chooseTip: qsTr("Select XML To Program")
        dialogTitle: qsTr("Please choose a zipped camera xml file to program")
        nameFilters: ["zipped xml file (*.zip)"]
        labelText: qsTr("XML:")
        question: qsTr("Are you sure you want to update xml for ")
        startTip: root.programTip(qsTr("XML"))
        startAllowed: root.programmingAllowed
        tipOnDisabled: true
        onStartConfirmed: lumoraBackEnd.serverlist.userUpdateXML(fileUrl, cameras)
    }
    FileRow {
        id: xmlLoadRow
        onStartRequested: root.confirm(xmlLoadRow)
        objectName: "xmlLoadRow"
        chooseText: "XML"
        chooseTip: qsTr("Select XML to Load")
        dialogTitle: qsTr("Please choose a camera xml file to load")
        nameFilters: ["xml file (*.xml)"]
        labelText: qsTr("XML:")
        question: qsTr("Are you sure you want to load xml for ")
        startTip: qsTr("Load XML")
        startAllowed: root.hasCameras
        onStartConfirmed: lumoraBackEnd.serverlist.userLoadXML(fileUrl, cameras)
    }

    PanelConfirmDialog {
        id: confirmDialog
        objectName: "firmwareConfirmDialog"
        width: Math.min(460, parent ? parent.width - 40 : 460)
    }
}
