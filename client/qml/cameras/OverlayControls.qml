import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import LumoraPro 1.0
import "../components"

// The overlay and false-colour choices every live thumbnail of the view draws with: a crosshair or grid
// with its colour and width, and the colour and threshold that mark saturated pixels.
Row {
    id: root

    property int selectedOverlay: CThumbnailPainterLive.NO_OVERLAY
    property color overlayColor: "white"
    property int overlayWidth: 3
    property bool falseColorEnabled: false
    property color falseColor: "red"
    property int falseColorThreshold: 250

    // In the order of the painter's overlay types.
    readonly property var overlayTypeNames: ["None", "Cross Hairs (Regular)", "Cross Hairs (Gap)",
        "Cross Hairs (Diagonal)", "Cross Hairs (Circle)", "2x2 Grid", "4x4 Grid", "8x8 Grid"]
    readonly property bool overlayChosen: selectedOverlay !== CThumbnailPainterLive.NO_OVERLAY
    property alias overlayMenu: overlayMenu
    property alias falseColorMenu: falseColorMenu

    spacing: 0

    ToolButton {
        id: overlayButton
        objectName: "overlayOptionsButton"
        text: qsTr("Overlay Options")
        display: AbstractButton.IconOnly
        icon.source: root.overlayChosen ? "qrc:/resources/images/grid_on_white_36dp.svg"
                                        : "qrc:/resources/images/grid_off_white_36dp.svg"
        icon.color: root.overlayColor
        ToolTip.visible: hovered && !overlayMenu.visible
        ToolTip.text: text
        onClicked: overlayMenu.opened ? overlayMenu.close() : overlayMenu.open()

        PopupMenu {
            id: overlayMenu
            objectName: "overlayMenu"
            width: 260

            Menu {
                id: typeMenu
                objectName: "overlayTypeMenu"
                title: qsTr("Type")

                Instantiator {
                    model: root.overlayTypeNames
                    delegate: MenuItem {
                        text: modelData
                        checkable: true
                        checked: root.selectedOverlay === index
                        onTriggered: root.selectedOverlay = index
                    }
                    onObjectAdded: typeMenu.insertItem(index, object)
                    onObjectRemoved: typeMenu.removeItem(object)
                }
            }
            ReasonMenuItem {
                id: overlayColorItem
                objectName: "overlayColorItem"
                text: qsTr("Color")
                // The colour and the width below are those of the chosen overlay.
                reason: root.overlayChosen ? "" : qsTr("Choose an overlay type first")
                onTriggered: overlayColorDialog.open()
            }
            RowLayout {
                enabled: overlayColorItem.enabled
                width: parent ? parent.width : implicitWidth
                spacing: Style.standardMargin

                Label {
                    text: qsTr("Width: ")
                    Layout.leftMargin: 16
                }
                SpinBox {
                    id: widthBox
                    objectName: "overlayWidthBox"
                    from: 1
                    to: 10
                    value: 3
                    editable: true
                    Layout.fillWidth: true
                    Layout.rightMargin: Style.standardMargin
                    onValueChanged: root.overlayWidth = value
                }
            }
        }
    }

    ToolButton {
        id: falseColorButton
        objectName: "falseColorOptionsButton"
        text: qsTr("False Color Options")
        display: AbstractButton.IconOnly
        icon.source: "qrc:/resources/images/invert_colors_white_36dp.svg"
        icon.color: root.falseColorEnabled ? root.falseColor : Style.textcolor
        ToolTip.visible: hovered && !falseColorMenu.visible
        ToolTip.text: text
        onClicked: falseColorMenu.opened ? falseColorMenu.close() : falseColorMenu.open()

        PopupMenu {
            id: falseColorMenu
            objectName: "falseColorMenu"
            width: 300

            MenuItem {
                objectName: "falseColorToggle"
                text: qsTr("%1 False Color").arg(root.falseColorEnabled ? qsTr("Disable") : qsTr("Enable"))
                onTriggered: root.falseColorEnabled = !root.falseColorEnabled
            }
            ReasonMenuItem {
                objectName: "falseColorColorItem"
                text: qsTr("Color")
                reason: root.falseColorEnabled ? "" : qsTr("Enable false color first")
                onTriggered: falseColorDialog.open()
            }
            RowLayout {
                width: parent ? parent.width : implicitWidth
                spacing: Style.standardMargin

                Label {
                    text: qsTr("Threshold:")
                    Layout.leftMargin: 16
                }
                Slider {
                    id: thresholdSlider
                    objectName: "falseColorThresholdSlider"
                    from: 0
                    to: 255
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: 250
                    Layout.fillWidth: true
                    onValueChanged: {
                        root.falseColorThreshold = Math.round(value)
                        thresholdField.text = Math.round(value)
                    }
                }
                TextField {
                    id: thresholdField
                    objectName: "falseColorThresholdField"
                    text: "250"
                    selectByMouse: true
                    validator: IntValidator { bottom: 0; top: 255 }
                    Layout.preferredWidth: 50
                    Layout.rightMargin: Style.standardMargin
                    onAccepted: thresholdSlider.value = parseInt(text)
                }
            }
        }
    }

    Platform.ColorDialog {
        id: overlayColorDialog
        title: qsTr("Please choose a color")
        color: "white"
        onAccepted: root.overlayColor = color
    }
    Platform.ColorDialog {
        id: falseColorDialog
        title: qsTr("Please choose a color")
        color: "red"
        onAccepted: root.falseColor = color
    }
}
