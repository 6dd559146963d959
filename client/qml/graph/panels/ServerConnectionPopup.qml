import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// Where and as whom the client reaches the server. Nothing is sent until all four fields are acceptable;
// Enter in any field acts as the confirm button does.
PanelPopup {
    id: popup

    property var serverModel: null
    property alias ipField: ipField
    property alias portField: portField
    property alias userField: userField
    property alias passwordField: passwordField
    property alias confirmButton: confirmButton

    readonly property bool ipValid: Style.ipRegExp.test(ipField.text)
    // Why the settings cannot be applied yet, empty once all four fields are acceptable.
    readonly property string refusal: !ipValid ? "The IP address is not valid"
                                      : !portField.acceptableInput ? "The port is 1024 to 60000"
                                      : !userField.acceptableInput ? "The username is not valid"
                                      : !passwordField.acceptableInput ? "Enter the password" : ""
    readonly property bool acceptable: refusal === ""

    function apply() {
        if (!acceptable)
            return
        serverModel.userReconfigureConnectionInfo(ipField.text, parseInt(portField.text), userField.text,
                                                  passwordField.text)
        close()
    }

    onAboutToShow: {
        var info = serverModel.info
        ipField.text = info.ip
        portField.text = info.port
        userField.text = info.username
        passwordField.text = ""
    }

    ColumnLayout {
        spacing: 4

        RowLayout {
            id: buttonRow
            Layout.preferredWidth: 500
            spacing: 4

            component Field: TextField {
                Layout.fillWidth: true
                selectByMouse: true
                hoverEnabled: true
                ToolTip.visible: hovered && ToolTip.text !== ""
                ToolTip.delay: 400
                onAccepted: popup.apply()
            }

            Field {
                id: ipField
                objectName: "ipField"
                Layout.preferredWidth: Style.ipTextboxWidth + 30
                placeholderText: "IP Address"
                validator: RegExpValidator { regExp: /^[0-9][0-9.]*$/ }
                color: popup.ipValid ? Style.acceptColor : Style.errorColor
                ToolTip.text: "The server's ip address"
            }
            Field {
                id: portField
                objectName: "portField"
                Layout.preferredWidth: 60
                placeholderText: "Port Number"
                validator: IntValidator { bottom: 1024; top: 60000 }
                ToolTip.text: "The port number for the ip address. Range: 1024 - 60000"
            }
            Field {
                id: userField
                objectName: "userField"
                placeholderText: "Username"
                validator: RegExpValidator { regExp: Style.unixUsernameRegExp }
                ToolTip.text: "The server's username"
            }
            Field {
                id: passwordField
                objectName: "passwordField"
                placeholderText: "Password"
                echoMode: TextInput.Password
                ToolTip.text: "The server's user password"
            }
            PanelButton {
                id: confirmButton
                objectName: "confirmConnectionButton"
                iconName: "done_white_36dp.svg"
                tooltip: "Apply connection settings"
                reason: popup.refusal
                onClicked: popup.apply()
            }
        }
        PanelReasonLines {
            objectName: "reasonLines"
            Layout.fillWidth: true
            row: buttonRow
        }
    }
}
