import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// The side bar of the system graph: adding servers, the firmware view for the selected cameras, and the
// panels of the selected nodes.
Rectangle {
    id: sidebar

    property var graph: null
    property alias newServerMenu: newServerMenu
    property alias selectedNodeList: selectedNodeList
    property alias firmwareButton: firmwareButton
    property alias firmwarePanel: firmwarePanel
    readonly property var selectedCameras: selectedNodeList.selectedModels("cameraModel")

    function toggleNewServerMenu() {
        if (newServerMenu.opened)
            newServerMenu.close()
        else
            newServerMenu.open()
    }

    color: Style.controlsBg

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SideBarHeader {
            text: qsTr("System Actions")
            Layout.fillWidth: true
        }
        RowLayout {
            id: actionRow
            Layout.fillWidth: true
            Layout.margins: Style.standardMargin
            spacing: Style.standardMargin

            ReasonArea {
                id: firmwareArea
                objectName: "firmwareArea"
                reason: sidebar.selectedCameras.length > 0 ? "" : qsTr("Select cameras in the graph first")
                tooltip: qsTr("Show firmware update settings")

                ToolButton {
                    id: firmwareButton
                    objectName: "firmwareButton"
                    checkable: true
                    enabled: firmwareArea.allowed
                    onEnabledChanged: if (!enabled) checked = false
                    icon.source: "qrc:/resources/images/system_update_white_36dp.svg"
                }
            }
            Button {
                objectName: "addLocalServerButton"
                text: qsTr("Add local server")
                visible: !lumoraBackEnd.serverlist.containsLocalHost
                onClicked: {
                    ipField.text = "127.0.0.1"
                    portField.text = "6666"
                    userField.text = lumoraBackEnd.localUserName()
                    sidebar.toggleNewServerMenu()
                }
            }
            Button {
                objectName: "addServerButton"
                text: qsTr("Add server")
                onClicked: {
                    portField.text = "6666"
                    sidebar.toggleNewServerMenu()
                }
            }
            Item { Layout.fillWidth: true }
        }

        Loader {
            id: firmwarePanel
            objectName: "firmwarePanel"
            Layout.fillWidth: true
            active: firmwareButton.checked
            visible: active
            sourceComponent: FirmwareProgramView {
                camerasToUpdate: sidebar.selectedCameras
            }
        }

        SelectedNodeList {
            id: selectedNodeList
            objectName: "selectedNodeList"
            graph: sidebar.graph
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    // The new server's address, port and account, in one row under the buttons. Its fields are cleared
    // whenever it hides, so a password never waits in a hidden field.
    Popup {
        id: newServerMenu
        objectName: "newServerMenu"

        readonly property bool acceptable: Style.ipRegExp.test(ipField.text) && portField.acceptableInput
                                           && userField.acceptableInput && userField.text !== ""
                                           && passwordField.acceptableInput

        function confirm() {
            if (!acceptable)
                return
            lumoraBackEnd.serverlist.userAddServer(ipField.text, parseInt(portField.text), userField.text,
                                                   passwordField.text)
            close()
        }

        x: Style.standardMargin
        y: actionRow.y + actionRow.height
        width: 500
        padding: Style.standardMargin
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: {
            ipField.clear()
            portField.clear()
            userField.clear()
            passwordField.clear()
        }

        RowLayout {
            anchors.fill: parent
            spacing: 4

            TextField {
                id: ipField
                objectName: "ipField"
                placeholderText: qsTr("IP Address")
                Layout.preferredWidth: 120
                validator: RegularExpressionValidator { regularExpression: /^[0-9][0-9.]*$/ }
                color: Style.ipRegExp.test(text) ? Style.acceptColor : Style.errorColor
                selectByMouse: true
                onAccepted: newServerMenu.confirm()
            }
            TextField {
                id: portField
                objectName: "portField"
                placeholderText: qsTr("Port Number")
                Layout.preferredWidth: 80
                validator: IntValidator { bottom: 1024; top: 60000 }
                selectByMouse: true
                onAccepted: newServerMenu.confirm()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("The port number for the ip address. Range: 1024 - 60000")
            }
            TextField {
                id: userField
                objectName: "userField"
                placeholderText: qsTr("Username")
                Layout.fillWidth: true
                validator: RegularExpressionValidator {
                    regularExpression: lumoraBackEnd.velaIsLinux ? Style.unixUsernameRegExp
                                                                 : Style.windowsUsernameRegExp
                }
                selectByMouse: true
                onAccepted: newServerMenu.confirm()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("The server's username")
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                placeholderText: qsTr("Password")
                Layout.fillWidth: true
                echoMode: TextInput.Password
                onAccepted: newServerMenu.confirm()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("The server's user password")
            }
            ReasonArea {
                id: confirmArea
                objectName: "addServerConfirmArea"
                reason: newServerMenu.acceptable ? "" : qsTr("Enter a valid address, port and username")
                tooltip: qsTr("Add the server")

                ToolButton {
                    objectName: "addServerConfirm"
                    enabled: confirmArea.allowed
                    icon.source: "qrc:/resources/images/done_white_36dp.svg"
                    onClicked: newServerMenu.confirm()
                }
            }
        }
    }
}
