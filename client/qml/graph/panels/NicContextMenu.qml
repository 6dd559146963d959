import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../../components"

// The panel of a network adapter selected in the system graph: its state, its manual settings, the fixes
// for a wrong MTU or an address that differs from the saved one, its removal and what it reports.
ColumnLayout {
    id: panel

    property var interfaceModel: null
    property var serverModel: null
    readonly property bool hasNic: interfaceModel !== null && interfaceModel !== undefined
                                   && serverModel !== null && serverModel !== undefined
    readonly property string nicName: hasNic ? interfaceModel.name : ""
    readonly property bool isUp: hasNic && interfaceModel.state === Nic.NicStateUp
    readonly property string addressFixReason: hasNic && !interfaceModel.hasIpWarning
                                               ? "The current address is the saved one" : ""

    property alias header: header
    property alias configButton: configButton
    property alias configMenu: configMenu
    property alias ipConfigItem: ipConfigItem
    property alias configPopup: configPopup
    property alias autoConfigureButton: autoConfigureButton
    property alias autoConfigureDialog: autoConfigureDialog
    property alias fixButton: fixButton
    property alias fixMenu: fixMenu
    property alias mtuFixItem: mtuFixItem
    property alias addressFixMenu: addressFixMenu
    property alias restoreSavedItem: restoreSavedItem
    property alias saveCurrentItem: saveCurrentItem
    property alias mtuDialog: mtuDialog
    property alias restoreDialog: restoreDialog
    property alias removeButton: removeButton
    property alias removeDialog: removeDialog
    property alias infoLines: infoLines
    property alias reasonLines: reasonLines

    function stateText(state) {
        switch (state) {
        case Nic.NicStateNotFound:
            return "(not found)"
        case Nic.NicStateUnkown:
            return "(unknown)"
        case Nic.NicStateConfiguring:
            return "(configuring)"
        case Nic.NicStateDown:
            return "(down)"
        case Nic.NicStateUp:
            return "(up)"
        default:
            return "(invalid)"
        }
    }

    spacing: 4

    DevicePanelHeader {
        id: header
        objectName: "nicHeader"
        Layout.fillWidth: true
        iconName: "settings_ethernet_white_36dp.svg"
        title: panel.nicName
        stateText: panel.hasNic ? panel.stateText(panel.interfaceModel.state) : ""
    }

    Row {
        id: buttonRow
        objectName: "buttonRow"
        Layout.fillWidth: true
        enabled: panel.hasNic
        spacing: 0

        PanelButton {
            id: configButton
            objectName: "configButton"
            iconName: "input_white_36dp.svg"
            tooltip: "Manual interface settings"
            onClicked: configMenu.open()

            PopupMenu {
                id: configMenu
                objectName: "configMenu"
                MenuItem {
                    id: ipConfigItem
                    objectName: "ipConfigItem"
                    text: "IP configuration"
                    onTriggered: configPopup.open()
                }
            }
            NicConfigPopup {
                id: configPopup
                interfaceModel: panel.interfaceModel
            }
        }
        PanelButton {
            id: autoConfigureButton
            objectName: "autoConfigureButton"
            iconName: "restart_alt_white_36dp.svg"
            tooltip: "Auto re-configure cameras"
            reason: !panel.hasNic || panel.isUp ? "" : "The interface is not up"
            onClicked: autoConfigureDialog.open()
        }
        PanelButton {
            id: fixButton
            objectName: "fixButton"
            iconName: "warning_amber_yellow_36dg.svg"
            tooltip: "Fix Configuration"
            visible: panel.hasNic && (panel.interfaceModel.hasMtuWarning || panel.interfaceModel.hasIpWarning)
            onClicked: fixMenu.open()

            PopupMenu {
                id: fixMenu
                objectName: "fixMenu"
                width: 380
                cascade: true

                ReasonMenuItem {
                    id: mtuFixItem
                    objectName: "mtuFixItem"
                    text: "Reconfigure MTU"
                    reason: panel.hasNic && !panel.interfaceModel.hasMtuWarning ? "The MTU is already right" : ""
                    onTriggered: mtuDialog.open()
                }
                PopupMenu {
                    id: addressFixMenu
                    objectName: "addressFixMenu"
                    title: "Fix current vs saved address conflict"
                    width: 380

                    ReasonMenuItem {
                        id: restoreSavedItem
                        reason: panel.addressFixReason
                        objectName: "restoreSavedItem"
                        text: panel.hasNic ? "Reset to saved address (" + panel.interfaceModel.savedIp + "/"
                                             + panel.interfaceModel.savedSubnetMask + ")" : ""
                        onTriggered: restoreDialog.open()
                    }
                    ReasonMenuItem {
                        id: saveCurrentItem
                        reason: panel.addressFixReason
                        objectName: "saveCurrentItem"
                        text: panel.hasNic ? "Set saved address to (" + panel.interfaceModel.ip + "/"
                                             + panel.interfaceModel.subnetMask + ")" : ""
                        onTriggered: panel.interfaceModel.userSetSavedToCurrent()
                    }
                }
            }
        }
        PanelButton {
            id: removeButton
            objectName: "removeButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove interface"
            onClicked: removeDialog.open()
        }
    }

    PanelReasonLines {
        id: reasonLines
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        row: buttonRow
    }

    ColumnLayout {
        id: infoLines
        objectName: "infoLines"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        spacing: 2

        readonly property var nic: panel.hasNic ? panel.interfaceModel : null

        PanelInfoLine {
            objectName: "currentIpLine"
            visible: infoLines.nic !== null && infoLines.nic.isValidCurrentAddress
            text: infoLines.nic ? "<b>Current IP:</b> " + infoLines.nic.ip + "/" + infoLines.nic.subnetMask : ""
            color: infoLines.nic && infoLines.nic.hasIpWarning ? Style.warningColor : Style.textcolor
        }
        // Empty, not hidden, while the adapter is not up: the number it had is no longer true.
        PanelInfoLine {
            objectName: "mtuLine"
            text: "<b>MTU:</b> " + (panel.isUp && infoLines.nic ? infoLines.nic.mtu : "")
            color: panel.isUp && infoLines.nic && infoLines.nic.hasMtuWarning ? Style.warningColor : Style.textcolor
        }
        PanelInfoLine {
            objectName: "savedIpLine"
            visible: infoLines.nic !== null && infoLines.nic.savedIp !== "" && infoLines.nic.savedSubnetMask !== ""
            text: infoLines.nic ? "<b>Saved IP:</b> " + infoLines.nic.savedIp + "/" + infoLines.nic.savedSubnetMask : ""
        }
        PanelInfoLine {
            objectName: "macLine"
            text: "<b>MAC address:</b> %1".arg(infoLines.nic ? infoLines.nic.macAddress : "")
        }
        PanelInfoLine {
            objectName: "numaLine"
            text: "<b>NUMA Node:</b> " + (!infoLines.nic || infoLines.nic.numaNode === -1 ? "N/A" : infoLines.nic.numaNode)
        }
    }

    PanelConfirmDialog {
        id: autoConfigureDialog
        objectName: "autoConfigureDialog"
        title: "Are you sure you want to auto configure all cameras on " + panel.nicName
               + "? This will restart cameras on this interface."
        onAccepted: panel.interfaceModel.userAutoConfigureCameras()
    }
    PanelConfirmDialog {
        id: mtuDialog
        objectName: "mtuDialog"
        title: "Are you sure you want to re-configure the MTU of " + panel.nicName
               + "? This will restart cameras connected to the server."
        onAccepted: panel.interfaceModel.userApplyDefaultMtu()
    }
    PanelConfirmDialog {
        id: restoreDialog
        objectName: "restoreDialog"
        title: "Are you sure you want to re-configure " + panel.nicName
               + "? This will restart cameras connected to the server."
        onAccepted: panel.interfaceModel.userRestoreSavedSettings()
    }
    PanelConfirmDialog {
        id: removeDialog
        objectName: "removeDialog"
        title: "Are you sure you want to remove interface " + panel.nicName + " from the system?"
        // The adapter, and with it this panel, may be gone once the server has removed it.
        onAccepted: {
            var server = panel.serverModel
            server.userRemoveNicFromSystem(panel.interfaceModel)
        }
    }
}
