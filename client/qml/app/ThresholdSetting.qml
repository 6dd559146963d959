import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// A warning and an error threshold kept in order: raising the warning above the error raises the error
// with it, lowering the error below the warning lowers the warning. Every change after the initial values
// reports both current values through thresholdsChanged.
GridLayout {
    id: setting

    property real from: 0
    property real to: 100
    property real stepSize: 0
    property real initialWarning: 0
    property real initialError: 0
    readonly property real warningValue: warningSlider.value
    readonly property real errorValue: errorSlider.value
    property bool started: false
    property bool adjusting: false

    signal thresholdsChanged(real warning, real error)

    // Typed values snap to the step, or to whole numbers without one.
    function rounded(value) {
        var step = stepSize > 0 ? stepSize : 1
        return Math.round(value / step) * step
    }
    function setWarning(value) {
        warningSlider.value = value
    }
    function setError(value) {
        errorSlider.value = value
    }
    function decimals() {
        var text = String(stepSize > 0 ? stepSize : 1)
        var dot = text.indexOf(".")
        return dot < 0 ? 0 : text.length - dot - 1
    }
    // Called on every change of one slider: moves the other one when the pair is out of order, then reports
    // once with both values.
    function pairChanged(warningMoved) {
        if (!started || adjusting)
            return
        adjusting = true
        if (warningMoved && warningSlider.value > errorSlider.value)
            errorSlider.value = warningSlider.value
        else if (!warningMoved && errorSlider.value < warningSlider.value)
            warningSlider.value = errorSlider.value
        adjusting = false
        thresholdsChanged(warningSlider.value, errorSlider.value)
    }

    columns: 3

    Label { text: "Warning:" }
    Slider {
        id: warningSlider
        objectName: "warningSlider"
        Layout.fillWidth: true
        from: setting.from
        to: setting.to
        stepSize: setting.stepSize
        onValueChanged: setting.pairChanged(true)
    }
    TextField {
        objectName: "warningField"
        Layout.preferredWidth: 30
        text: warningSlider.value.toFixed(setting.decimals())
        validator: DoubleValidator { bottom: setting.from; top: setting.to; notation: DoubleValidator.StandardNotation }
        onEditingFinished: setting.setWarning(setting.rounded(Number(text)))
    }

    Label { text: "Error:" }
    Slider {
        id: errorSlider
        objectName: "errorSlider"
        Layout.fillWidth: true
        from: setting.from
        to: setting.to
        stepSize: setting.stepSize
        onValueChanged: setting.pairChanged(false)
    }
    TextField {
        objectName: "errorField"
        Layout.preferredWidth: 30
        text: errorSlider.value.toFixed(setting.decimals())
        validator: DoubleValidator { bottom: setting.from; top: setting.to; notation: DoubleValidator.StandardNotation }
        onEditingFinished: setting.setError(setting.rounded(Number(text)))
    }

    Component.onCompleted: {
        warningSlider.value = initialWarning
        errorSlider.value = initialError
        started = true
    }
}
