import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// The address the camera is given before it opens: the saved address when there is one, else the current
// one, to edit. Setting or clearing it makes the camera reopen; either closes the pop-up.
PanelPopup {
    id: popup

    property var cameraModel: null
    property alias ipField: ipField
    property alias maskField: maskField
    property alias confirmButton: confirmButton
    property alias clearButton: clearButton

    readonly property var addressInput: /^[0-9][0-9.]*$/
    readonly property bool ipValid: Style.ipRegExp.test(ipField.text)
    readonly property bool maskValid: Style.subnetRegExp.test(maskField.text)

    onAboutToShow: {
        var info = cameraModel.info
        ipField.text = info.hasSavedIp ? info.savedIp : info.ip
        maskField.text = info.hasSavedIp ? info.savedSubnetMask : info.subnetMask
    }

    ColumnLayout {
        spacing: 4

        RowLayout {
            id: buttonRow
            spacing: 4

            TextField {
                id: ipField
                objectName: "ipField"
                Layout.preferredWidth: Style.ipTextboxWidth + 40
                placeholderText: "IP Address"
                selectByMouse: true
                validator: RegExpValidator { regExp: popup.addressInput }
                color: popup.ipValid ? Style.acceptColor : Style.errorColor
            }
            Label {
                text: "/"
                color: Style.textcolor
            }
            TextField {
                id: maskField
                objectName: "maskField"
                Layout.preferredWidth: Style.ipTextboxWidth + 40
                placeholderText: "Netmask"
                selectByMouse: true
                validator: RegExpValidator { regExp: popup.addressInput }
                color: popup.maskValid ? Style.acceptColor : Style.errorColor
            }
            PanelButton {
                id: confirmButton
                objectName: "confirmAddressButton"
                iconName: "done_white_36dp.svg"
                tooltip: "Set Saved IP/Netmask and Restart"
                reason: !popup.ipValid ? "The IP address is not valid"
                        : !popup.maskValid ? "The netmask is not valid" : ""
                onClicked: {
                    popup.cameraModel.userSetSavedAddress(ipField.text, maskField.text)
                    popup.close()
                }
            }
            PanelButton {
                id: clearButton
                objectName: "clearAddressButton"
                iconName: "clear_white_36dp.svg"
                tooltip: "Clear Saved IP/Netmask"
                reason: popup.cameraModel !== null && !popup.cameraModel.info.hasSavedIp
                        ? "The camera has no saved address" : ""
                onClicked: {
                    popup.cameraModel.userClearSavedAddress()
                    popup.close()
                }
            }
        }
        PanelReasonLines {
            objectName: "reasonLines"
            Layout.fillWidth: true
            row: buttonRow
        }
    }
}
