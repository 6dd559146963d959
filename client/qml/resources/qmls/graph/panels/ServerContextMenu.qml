import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../building_blocks"

// The panel of a selected server node: its header (state, icon, name) and the devices the server reports
// that the operator can adopt into the system.
ColumnLayout {
    id: panel

    property var serverModel: null
    readonly property var info: serverModel ? serverModel.info : null
    readonly property var status: serverModel ? serverModel.status : null
    property alias discoveredSections: discoveredSections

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

    ServerDiscoveredDevices {
        id: discoveredSections
        objectName: "discoveredSections"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        serverModel: panel.serverModel
    }
}
