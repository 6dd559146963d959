import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// An edit button that opens an inline text field filled with originalTextValue. Enter, or the confirm
// button shown while the input is acceptable, emits valueEntered and closes the field. While the input is
// not acceptable, `refusal` (the rule the input breaks, in the operator's words) is the field's tool tip, where
// the confirm button would be.
RowLayout {
    id: root

    property string originalTextValue
    property alias placeholderText: field.placeholderText
    property var validator: null
    property url buttonImageSource: "qrc:/resources/images/edit_white_36dp.svg"
    property bool editButtonOn: false
    property string refusal: ""
    readonly property bool refusing: editButtonOn && !field.acceptableInput && refusal !== ""
    property alias textField: field

    signal valueEntered(string newValue)

    function enter() {
        if (!field.acceptableInput)
            return
        root.valueEntered(field.text)
        root.editButtonOn = false
    }

    spacing: 0

    TextField {
        id: field
        visible: root.editButtonOn
        validator: root.validator
        selectByMouse: true
        Layout.fillWidth: true
        onAccepted: root.enter()
        ToolTip.visible: root.refusing && field.activeFocus
        ToolTip.text: root.refusal
    }

    ToolButton {
        id: confirmButton
        visible: root.editButtonOn && field.acceptableInput
        icon.source: "qrc:/resources/images/done_white_36dp.svg"
        onClicked: root.enter()
    }

    ToolButton {
        id: editButton
        icon.source: root.editButtonOn ? "qrc:/resources/images/clear_white_36dp.svg" : root.buttonImageSource
        onClicked: {
            root.editButtonOn = !root.editButtonOn
            if (root.editButtonOn) {
                field.text = root.originalTextValue
                field.forceActiveFocus()
            }
        }
    }
}
