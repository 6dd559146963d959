import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import LumoraPro 1.0
import "../components"

// A camera's settings files: import from and export to any file, save to the camera's own file, and the
// options of that file (load on open, restore, clear). Collapsed at first.
ColumnLayout {
    id: tool

    property var cameraModel: null
    property bool expanded: false

    readonly property bool loadOnStart: cameraModel ? cameraModel.info.loadSettingsOnStart : false
    readonly property bool cameraOpen: cameraModel ? cameraModel.status.isOpen : false
    readonly property bool cameraStreaming: cameraModel ? cameraModel.status.isStreaming : false
    readonly property string screenName: cameraModel ? cameraModel.info.screenName : ""

    readonly property string importTooltip: {
        var text = "Import settings from initialization file"
        if (!cameraOpen)
            return text + ": Cannot import settings when camera closed"
        if (cameraStreaming)
            return text + ": Cannot import settings when camera streaming"
        return text
    }

    spacing: 0

    Rectangle {
        id: header
        objectName: "initializationHeader"
        Layout.fillWidth: true
        implicitHeight: Style.standardRowHeight
        color: Style.lowOpacity

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Style.standardMargin
            anchors.rightMargin: Style.standardMargin
            Text {
                objectName: "initializationTitle"
                text: "Initialization Tool"
                font.bold: true
                font.pixelSize: 14
                color: tool.loadOnStart ? Style.acceptColor : Style.textcolor
                Layout.fillWidth: true
            }
            Text {
                text: tool.expanded ? "\u25B4" : "\u25BE"
                color: Style.textcolor
                font.pixelSize: 14
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: tool.expanded = !tool.expanded
        }
    }

    RowLayout {
        id: buttons
        objectName: "initializationButtons"
        visible: tool.expanded && tool.cameraOpen
        Layout.leftMargin: Style.standardMargin
        spacing: 2

        DisableableButton {
            id: importButton
            objectName: "importButton"
            flat: true
            implicitWidth: Style.iconButtonWidth
            buttonEnabled: tool.cameraOpen && !tool.cameraStreaming
            tooltip: tool.importTooltip
            icon.source: "qrc:/resources/images/input_white_36dp.svg"
            onClicked: importDialog.open()
        }
        DisableableButton {
            objectName: "exportButton"
            flat: true
            implicitWidth: Style.iconButtonWidth
            buttonEnabled: tool.cameraOpen
            tooltip: "Export settings to initialization file"
            icon.source: "qrc:/resources/images/output_white_36dp.svg"
            onClicked: exportDialog.open()
        }
        DisableableButton {
            id: saveButton
            objectName: "saveButton"
            flat: true
            implicitWidth: savedNotice.running ? savedText.implicitWidth + 16 : Style.iconButtonWidth
            buttonEnabled: tool.cameraOpen
            tooltip: "Save selected settings to initialization file"
            icon.source: savedNotice.running ? "" : "qrc:/resources/images/save_white_36dp.svg"
            onClicked: tool.cameraModel.userSaveSettingsToInitializationFile()

            Text {
                id: savedText
                objectName: "savedText"
                anchors.centerIn: parent
                visible: savedNotice.running
                text: "Settings saved to file"
                font.bold: true
                font.pixelSize: 13
                color: Style.acceptColor
            }
        }
        DisableableButton {
            id: optionsButton
            objectName: "optionsButton"
            flat: true
            implicitWidth: Style.iconButtonWidth
            buttonEnabled: tool.cameraOpen && tool.cameraModel.settingsFileExists === true
            tooltip: "Saved settings file options"
            icon.source: "qrc:/resources/images/settings_white_36dp.svg"
            icon.color: !buttonEnabled ? "grey" : tool.loadOnStart ? Style.acceptColor : Style.textcolor
            onClicked: optionsMenu.visible ? optionsMenu.close() : optionsMenu.open()

            PopupMenu {
                id: optionsMenu
                objectName: "optionsMenu"
                width: 300
                MenuItem {
                    text: "Load saved settings on camera open"
                    checkable: true
                    checked: tool.loadOnStart
                    onTriggered: tool.cameraModel.userSetLoadSettingOnStart(!tool.loadOnStart)
                }
                MenuItem {
                    text: "Restore settings from file"
                    onTriggered: tool.cameraModel.userResetToInitializationSettings()
                }
                MenuItem {
                    text: "Clear saved settings"
                    icon.source: "qrc:/resources/images/clear_white_36dp.svg"
                    icon.color: Style.errorColor
                    onTriggered: clearConfirmation.open()
                }
            }
        }
    }

    Timer {
        id: savedNotice
        interval: 1000
    }

    Connections {
        target: tool.cameraModel
        function onSettingsSavedToFile() { savedNotice.restart() }
    }

    Dialog {
        id: clearConfirmation
        objectName: "clearConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Are you sure you want to clear saved settings for " + tool.screenName + "?"
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: tool.cameraModel.userClearSavedSettingsFile()
    }

    Platform.FileDialog {
        id: importDialog
        title: "Select a location to import initialization file from"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["Camera Init JSON file (*.json)"]
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        onAccepted: {
            tool.cameraModel.userImportSettingsFromFile(file)
            // The imported parameters are pinned; keep them pinned for every camera.
            lumoraBackEnd.config.setVisibleGenICamSettings(
                        tool.cameraModel.qmlParamerterList.getSelectedParameterNames())
            // Begin the next import where this one was found.
            folder = String(file).replace(/\/[^\/]*$/, "")
        }
    }

    Platform.FileDialog {
        id: exportDialog
        title: "Select a location to export initialization file to"
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: ["Camera Init JSON file (*.json)"]
        defaultSuffix: "json"
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        onAccepted: tool.cameraModel.userExportSettingsToFile(file)
    }
}
