import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import "../components"

// Left end of the main view's header: about, save, configuration file management (export and import of
// the system configuration) and the system settings.
RowLayout {
    id: view

    property var backEnd: lumoraBackEnd
    property alias aboutDialog: aboutDialog
    property alias saveResultTip: saveResultTip
    property alias importWarning: importWarning
    property alias importFileDialog: importFileDialog
    property alias exportFolderDialog: exportFolderDialog
    property alias settingsMenu: settingsMenu
    property alias ptpGateField: ptpGateField

    spacing: 0

    function homeFolder() {
        return Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
    }

    // Shows the outcome of a save for a second; only a save that worked is called saved.
    function showSaveResult(saved) {
        saveResultTip.saved = saved
        saveResultTip.show(saved ? "Hardware configuration saved"
                                 : "Problem saving hardware configuration, see the log", 1000)
    }

    ToolButton {
        objectName: "aboutButton"
        Layout.preferredWidth: Style.iconButtonWidth
        icon.source: "qrc:/resources/images/info_white_36dp.svg"
        ToolTip.visible: hovered
        ToolTip.text: "About LumoraPro"
        onClicked: aboutDialog.open()
    }

    ToolButton {
        id: saveButton
        objectName: "saveButton"
        Layout.preferredWidth: Style.iconButtonWidth
        icon.source: "qrc:/resources/images/save_white_36dp.svg"
        ToolTip.visible: hovered && !saveResultTip.visible
        ToolTip.text: "Save hardware configuration"
        onPressed: view.showSaveResult(view.backEnd.saveSystemInfo())

        ToolTip {
            id: saveResultTip
            property bool saved: true
            contentItem: Text {
                text: saveResultTip.text
                font.bold: true
                color: saveResultTip.saved ? Style.acceptColor : Style.errorColor
            }
        }
    }

    ToolButton {
        objectName: "fileButton"
        Layout.preferredWidth: Style.iconButtonWidth
        icon.source: "qrc:/resources/images/folder_white_36dp.svg"
        ToolTip.visible: hovered && !fileMenu.visible
        ToolTip.text: "Configuration file management"
        onClicked: fileMenu.open()

        PopupMenu {
            id: fileMenu
            width: 260
            MenuItem {
                text: "Export system configuration"
                onTriggered: {
                    exportFolderDialog.folder = view.homeFolder()
                    exportFolderDialog.open()
                }
            }
            MenuItem {
                text: "Import system configuration"
                onTriggered: importWarning.open()
            }
        }
    }

    ToolButton {
        objectName: "settingsButton"
        Layout.preferredWidth: Style.iconButtonWidth
        icon.source: "qrc:/resources/images/settings_white_36dp.svg"
        ToolTip.visible: hovered && !settingsMenu.visible
        ToolTip.text: "System settings"
        onClicked: settingsMenu.open()

        PopupMenu {
            id: settingsMenu
            width: 270
            // The value may have changed elsewhere since the menu was last open.
            onAboutToShow: ptpGateField.text = view.backEnd.config.ptpGateTimeOffset

            RowLayout {
                width: settingsMenu.availableWidth
                ToolTip.visible: ptpGateHover.hovered
                ToolTip.text: "The gate time offset in seconds to use for starting streaming when synchronized with PTP"
                HoverHandler { id: ptpGateHover }

                Label {
                    Layout.leftMargin: Style.standardMargin
                    text: "PTP Gate Time Offset (s): "
                }
                TextField {
                    id: ptpGateField
                    objectName: "ptpGateField"
                    Layout.preferredWidth: 45
                    horizontalAlignment: TextInput.AlignHCenter
                    validator: IntValidator { bottom: 1; top: 20 }
                    color: acceptableInput ? Style.acceptColor : Style.textcolor
                    onAccepted: view.backEnd.config.ptpGateTimeOffset = Number(text)
                }
            }
        }
    }

    Dialog {
        id: aboutDialog
        objectName: "aboutDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 500
        title: "About LumoraPro"
        standardButtons: Dialog.Ok

        Label {
            objectName: "versionLabel"
            text: "Version: " + view.backEnd.applicationVersion
            font.pixelSize: 22
        }
    }

    Platform.FolderDialog {
        id: exportFolderDialog
        title: "Select a location to export configuration file to"
        onAccepted: {
            if (!view.backEnd.exportSystemInfo(folder))
                exportError.open()
        }
    }

    Dialog {
        id: exportError
        objectName: "exportError"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Error exporting system configuration file"
        standardButtons: Dialog.Ok
    }

    Dialog {
        id: importWarning
        objectName: "importWarning"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Warning, this will overwrite existing configuration file and close the application"
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: {
            importFileDialog.folder = view.homeFolder()
            importFileDialog.open()
        }
    }

    Platform.FileDialog {
        id: importFileDialog
        title: "Select a configuration file to import from"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["configuration file (*.json)"]
        onAccepted: {
            if (!view.backEnd.importSystemInfo(file))
                importError.open()
        }
    }

    Dialog {
        id: importError
        objectName: "importError"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Error importing system configuration file, try again"
        standardButtons: Dialog.Ok
    }
}
