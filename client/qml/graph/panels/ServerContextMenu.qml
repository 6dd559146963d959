import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// The panel of a selected server node: its header (state, icon, name), the buttons of the server's
// configuration, what the server is, and the devices it reports that the operator can adopt into the system.
ColumnLayout {
    id: panel

    property var serverModel: null
    readonly property var info: serverModel ? serverModel.info : null
    readonly property var status: serverModel ? serverModel.status : null
    readonly property bool connected: status !== null && status.isConnected
    readonly property bool updating: status !== null && status.isUpdating
    readonly property string notConnectedReason: serverModel !== null && !connected ? "The server is not connected" : ""
    // A local server's connection is the start script's on a Windows client, not the operator's to edit.
    property bool clientIsLinux: lumoraBackEnd.velaIsLinux

    property alias aliasButton: aliasButton
    property alias aliasPopup: aliasPopup
    property alias restartButton: restartButton
    property alias restartMenu: restartMenu
    property alias connectionButton: connectionButton
    property alias connectionPopup: connectionPopup
    property alias streamButton: streamButton
    property alias streamMenu: streamMenu
    property alias storageButton: storageButton
    property alias storageMenu: storageMenu
    property alias settingsButton: settingsButton
    property alias settingsMenu: settingsMenu
    property alias removeButton: removeButton
    property alias confirmDialog: confirmDialog
    property alias infoLines: infoLines
    property alias reasonLines: reasonLines
    property alias discoveredSections: discoveredSections

    // The panel's one confirmation: each question brings its title, its text and what OK does.
    function confirm(title, question, color, action) {
        confirmDialog.title = title
        confirmDialog.question = question
        confirmDialog.questionColor = color
        confirmDialog.ask(action)
    }

    // The address, with the user for a remote server; an alias goes first with that text in brackets.
    readonly property string serverName: {
        if (!info)
            return ""
        var address = (info.isLocal ? "" : info.username + "@") + info.ip
        return info.serverAlias !== "" ? info.serverAlias + " [" + address + "]" : address
    }

    spacing: Style.standardMargin

    Rectangle {
        objectName: "serverHeader"
        Layout.fillWidth: true
        implicitHeight: 40
        color: Style.highOpacity

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Style.standardMargin
            anchors.rightMargin: Style.standardMargin
            spacing: Style.standardMargin

            StatusIndicatorSquare {
                objectName: "runStateSquare"
                severityLevel: panel.status ? panel.status.runStateStatus : 3
            }
            Image {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                sourceSize: Qt.size(24, 24)
                source: panel.status && panel.status.isConnected
                        ? "qrc:/resources/images/desktop_windows_white_36dp.svg"
                        : "qrc:/resources/images/desktop_access_disabled_white_36dp.svg"
            }
            HeaderText {
                objectName: "serverTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: panel.serverName + " (" + (panel.status ? panel.status.description : "") + ")"
            }
        }
    }

    Row {
        id: buttonRow
        objectName: "buttonRow"
        Layout.fillWidth: true
        enabled: panel.serverModel !== null
        spacing: 0

        PanelButton {
            id: aliasButton
            objectName: "aliasButton"
            iconName: "edit_white_36dp.svg"
            tooltip: "Server alias"
            onClicked: aliasPopup.open()

            AliasPopup {
                id: aliasPopup
                target: panel.serverModel
                currentAlias: panel.info ? panel.info.serverAlias : ""
                setAlias: function (text) { panel.serverModel.userSetServerAlias(text) }
                placeholder: "Server alias"
            }
        }
        PanelButton {
            id: restartButton
            objectName: "restartButton"
            iconName: "restart_alt_white_36dp.svg"
            tooltip: "Restart options"
            reason: panel.notConnectedReason
            onClicked: restartMenu.open()

            ServerRestartMenu {
                id: restartMenu
                serverModel: panel.serverModel
                onConfirm: panel.confirm(title, question, Style.textcolor, action)
            }
        }
        PanelButton {
            id: connectionButton
            objectName: "connectionButton"
            iconName: "settings_ethernet_white_36dp.svg"
            tooltip: "Connection settings"
            reason: panel.info === null ? "" : panel.updating ? "The server is updating"
                    : !panel.clientIsLinux && panel.info.isLocal
                    ? "A local server's connection is fixed on this system" : ""
            onClicked: connectionPopup.open()

            ServerConnectionPopup {
                id: connectionPopup
                serverModel: panel.serverModel
            }
        }
        PanelButton {
            id: streamButton
            objectName: "streamButton"
            iconName: "smart_display_white_36dp.svg"
            tooltip: "Apply stream setting to all cameras"
            onClicked: streamMenu.open()

            ServerStreamMenu {
                id: streamMenu
                serverModel: panel.serverModel
            }
        }
        PanelButton {
            id: storageButton
            objectName: "storageButton"
            iconName: "storage_white_36dp.svg"
            tooltip: "Storage options"
            reason: panel.notConnectedReason
            onClicked: storageMenu.open()

            ServerStorageMenu {
                id: storageMenu
                serverModel: panel.serverModel
                onConfirm: panel.confirm(title, question, Style.errorColor, action)
            }
        }
        PanelButton {
            id: settingsButton
            objectName: "settingsButton"
            iconName: "settings_white_36dp.svg"
            tooltip: "Server settings"
            onClicked: settingsMenu.open()

            ServerSettingsMenu {
                id: settingsMenu
                serverModel: panel.serverModel
                onConfirm: panel.confirm(title, question, Style.textcolor, action)
            }
        }
        PanelButton {
            id: removeButton
            objectName: "removeButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove server"
            reason: panel.updating ? "The server is updating" : ""
            onClicked: {
                var server = panel.serverModel
                var address = panel.info.ip + ":" + panel.info.port
                panel.confirm("Remove server %1".arg(address),
                              "Are you sure you want to remove server %1 from LumoraPro? You can always add it "
                              .arg(address) + "back again.",
                              Style.textcolor,
                              function () { lumoraBackEnd.serverlist.userRemoveServer(server) })
            }
        }
    }

    PanelReasonLines {
        id: reasonLines
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        row: buttonRow
    }

    ServerInfoLines {
        id: infoLines
        objectName: "infoLines"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        serverModel: panel.serverModel
    }

    ServerDiscoveredDevices {
        id: discoveredSections
        objectName: "discoveredSections"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        serverModel: panel.serverModel
    }

    PanelConfirmDialog {
        id: confirmDialog
        objectName: "serverConfirmDialog"
    }
}
