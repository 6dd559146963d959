import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// The panel of an RTMP endpoint selected in the system graph: its name, its removal and the URL the
// server's encoders stream to.
ColumnLayout {
    id: panel

    property var rtmpModel: null
    property var serverModel: null
    readonly property bool hasEndpoint: rtmpModel !== null && rtmpModel !== undefined
                                        && serverModel !== null && serverModel !== undefined
    readonly property string endpointName: hasEndpoint ? rtmpModel.name : ""

    property alias header: header
    property alias nameButton: nameButton
    property alias namePopup: namePopup
    property alias removeButton: removeButton
    property alias removeDialog: removeDialog
    property alias urlField: urlField

    spacing: 4

    DevicePanelHeader {
        id: header
        objectName: "rtmpHeader"
        Layout.fillWidth: true
        iconName: "cloud_white_36dp.svg"
        title: panel.endpointName
    }

    Row {
        objectName: "buttonRow"
        Layout.fillWidth: true
        enabled: panel.hasEndpoint
        spacing: 0

        PanelButton {
            id: nameButton
            objectName: "nameButton"
            iconName: "edit_white_36dp.svg"
            tooltip: "RTMP Endpoint Name"
            onClicked: namePopup.open()

            PanelNamePopup {
                id: namePopup
                currentName: panel.endpointName
                placeholder: "RTMP Endpoint Name"
                isNameTaken: function (text) { return panel.serverModel.isRtmpNameExist(text) }
                onRenamed: panel.rtmpModel.name = name
            }
        }
        PanelButton {
            id: removeButton
            objectName: "removeButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove RTMP endpoint"
            onClicked: removeDialog.open()
        }
    }

    RowLayout {
        objectName: "urlRow"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        spacing: Style.standardMargin

        Label {
            text: "RTMP URL:"
            color: Style.textcolor
        }
        TextField {
            id: urlField
            objectName: "urlField"
            Layout.fillWidth: true
            selectByMouse: true
            text: panel.hasEndpoint ? panel.rtmpModel.url : ""
            onEditingFinished: {
                if (panel.hasEndpoint)
                    panel.rtmpModel.url = text
            }
        }
    }

    PanelConfirmDialog {
        id: removeDialog
        objectName: "removeDialog"
        title: "Are you sure you want to remove RTMP device " + panel.endpointName + " from the system?"
        // The endpoint, and with it this panel, may be gone once the server has removed it.
        onAccepted: {
            var server = panel.serverModel
            server.userRemoveRtmpEndpointFromSystem(panel.rtmpModel)
        }
    }
}
