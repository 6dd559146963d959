import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// An adapter's address, netmask and MTU set by hand. The netmask's colour shows whether it is a proper
// mask, yet a mask the input allows is sent as it is; the maker's own adapters keep their netmask and MTU.
PanelPopup {
    id: popup

    property var interfaceModel: null
    property alias ipField: ipField
    property alias maskField: maskField
    property alias mtuField: mtuField
    property alias applyButton: applyButton

    readonly property var addressInput: /^[0-9][0-9.]*$/
    readonly property bool ipValid: Style.ipRegExp.test(ipField.text)
    readonly property bool maskValid: Style.subnetRegExp.test(maskField.text)
    readonly property bool fixedSettings: interfaceModel !== null && interfaceModel.isZytNic

    onAboutToShow: {
        ipField.text = interfaceModel.ip
        maskField.text = interfaceModel.subnetMask !== "" ? interfaceModel.subnetMask : "255.255.255.0"
        mtuField.text = interfaceModel.mtu > 0 ? interfaceModel.mtu : 9000
        ipField.forceActiveFocus()
    }

    ColumnLayout {
        spacing: 4

        RowLayout {
            id: buttonRow
            spacing: 4

            TextField {
                id: ipField
                objectName: "ipField"
                Layout.preferredWidth: Style.ipTextboxWidth + 8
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
                Layout.preferredWidth: Style.ipTextboxWidth + 8
                placeholderText: "Netmask"
                selectByMouse: true
                enabled: !popup.fixedSettings
                validator: RegExpValidator { regExp: popup.addressInput }
                color: popup.maskValid ? Style.acceptColor : Style.errorColor
            }
            Label {
                text: "MTU"
                color: Style.textcolor
            }
            TextField {
                id: mtuField
                objectName: "mtuField"
                Layout.preferredWidth: 44
                selectByMouse: true
                enabled: !popup.fixedSettings
                validator: IntValidator { bottom: 0; top: 9000 }
                color: Style.textcolor
            }
            PanelButton {
                id: applyButton
                objectName: "applyConfigButton"
                iconName: "done_white_36dp.svg"
                tooltip: "Apply configuration"
                reason: !popup.ipValid ? "The IP address is not valid"
                        : !maskField.acceptableInput ? "The netmask is not valid"
                        : !mtuField.acceptableInput ? "The MTU is 0 to 9000" : ""
                onClicked: {
                    popup.interfaceModel.userChangeNicConfiguration(ipField.text, maskField.text,
                                                                    parseInt(mtuField.text))
                    popup.close()
                }
            }
        }
        Label {
            objectName: "fixedSettingsHint"
            visible: popup.fixedSettings
            text: "This adapter keeps its own netmask and MTU"
            font.pixelSize: 12
            color: Style.warningColor
        }
        PanelReasonLines {
            objectName: "reasonLines"
            Layout.fillWidth: true
            row: buttonRow
        }
    }
}
