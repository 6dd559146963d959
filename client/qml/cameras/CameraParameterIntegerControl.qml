import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// The slider and text field of an integer parameter, for the row that gives its bounds. A move is not sent
// while the camera is still setting the same parameter, so a slider held on a slow parameter does not queue
// requests; the release always sends the final value.
RowLayout {
    id: control

    property var parameterRow: null
    readonly property var param: parameterRow.paramModel
    readonly property bool active: param !== null && param.isWritable && param.enabled
                                   && parameterRow.maximum > parameterRow.minimum

    spacing: 4

    function showParameterValue() {
        slider.value = Qt.binding(function() { return control.parameterRow.value })
    }

    Slider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        enabled: control.active
        from: control.parameterRow.minimum
        to: control.parameterRow.maximum
        stepSize: control.parameterRow.increment
        snapMode: Slider.SnapAlways
        value: control.parameterRow.value

        onMoved: {
            if (control.parameterRow.cameraModel.userIsSettingParameter(control.param.name)) {
                control.showParameterValue()
                return
            }
            control.parameterRow.writeInteger(value)
            control.parameterRow.cameraModel.userSetParameter(control.param)
        }
        onPressedChanged: {
            if (pressed)
                return
            control.parameterRow.writeInteger(value)
            control.parameterRow.cameraModel.userSetParameter(control.param)
            control.showParameterValue()
        }
    }

    TextField {
        id: field
        objectName: "field"
        Layout.preferredWidth: 75
        enabled: control.active
        font.pixelSize: 13
        selectByMouse: true
        text: String(control.parameterRow.value)
        color: acceptableInput ? Style.textcolor : Style.errorColor
        validator: control.parameterRow.isUnsigned ? unsignedValidator : signedValidator

        onActiveFocusChanged: control.param.focusActive = activeFocus
        onAccepted: {
            var minimum = control.parameterRow.minimum
            var step = control.parameterRow.increment
            var entered = Number(text)
            control.parameterRow.writeInteger(minimum + Math.floor((entered - minimum) / step) * step)
            control.parameterRow.cameraModel.userSetParameter(control.param)
            text = Qt.binding(function() { return String(control.parameterRow.value) })
        }
    }

    UIntValidator {
        id: unsignedValidator
        bottom: control.parameterRow.isUnsigned ? control.parameterRow.minimum : 0
        top: control.parameterRow.isUnsigned ? control.parameterRow.maximum : 0
    }
    IntValidator {
        id: signedValidator
        bottom: control.parameterRow.isUnsigned ? 0 : control.parameterRow.minimum
        top: control.parameterRow.isUnsigned ? 0 : control.parameterRow.maximum
    }
}
