import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// One parameter of a camera: its pin, its label and a control for its type. The row only reports a right
// click; the panel owns the one menu that acts on it.
Item {
    id: row

    property var paramModel: null
    property var cameraModel: null
    property bool enablePin: false
    // The recording manager whose state disables rows during a recording; the back end's unless a test gives
    // its own.
    property var recordingManager: lumoraBackEnd ? lumoraBackEnd.recording : null

    signal rightClicked(var paramModel)

    readonly property int dataType: paramModel ? paramModel.dataType : CQmlCameraParameter.ParamTypeUnsupported
    readonly property bool isCategory: dataType === CQmlCameraParameter.ParamTypeCategory
    readonly property bool isInteger: dataType === CQmlCameraParameter.ParamTypeInt32
                                      || dataType === CQmlCameraParameter.ParamTypeUInt32
    readonly property bool isUnsigned: dataType === CQmlCameraParameter.ParamTypeUInt32
    readonly property real minimum: !paramModel ? 0 : isUnsigned ? paramModel.uint32Min : paramModel.int32Min
    readonly property real maximum: !paramModel ? 0 : isUnsigned ? paramModel.uint32Max : paramModel.int32Max
    // A camera may report an increment of 0; stepping by it would make every rounding NaN, so it counts as 1.
    readonly property real increment: {
        var inc = !paramModel ? 1 : isUnsigned ? paramModel.uint32Inc : paramModel.int32Inc
        return inc > 0 ? inc : 1
    }
    readonly property real value: !paramModel ? 0 : isUnsigned ? paramModel.uint32Value : paramModel.int32Value

    // The first reason that applies, or "" when the row is editable.
    readonly property string disabledReason: {
        if (!paramModel || !lumoraBackEnd)
            return ""
        var config = lumoraBackEnd.config
        var name = paramModel.name
        if (config.shouldDisableParamAlways(name))
            return "Parameter disabled in LumoraPro"
        var streaming = cameraModel && cameraModel.streamSetting !== Camera.NoStream
        if (streaming && config.shouldDisableParamDuringStream(name))
            return "Parameter disabled during streaming"
        if (streaming && cameraModel.isPtpTriggered && config.shouldDisableParamDuringStreamPtp(name))
            return "Parameter disabled during PTP streaming"
        if (cameraModel && recordingManager && recordingManager.recordingState !== RecordingManager.StoppedRecording
                && config.shouldDisableParamDuringRecord(name))
            return "Parameter disabled during recording"
        return ""
    }
    readonly property bool rowDisabled: disabledReason !== ""

    implicitHeight: 40
    implicitWidth: 360

    function writeInteger(number) {
        if (isUnsigned)
            paramModel.uint32Value = number
        else
            paramModel.int32Value = number
    }

    // Under the controls: it sees the hover and right clicks that the controls leave, and all of them while the
    // controls are disabled.
    MouseArea {
        id: rowArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.RightButton
        onClicked: {
            if (row.paramModel && row.paramModel.isWritable && !row.rowDisabled)
                row.rightClicked(row.paramModel)
        }
    }

    ToolTip {
        id: rowTip
        objectName: "rowTip"
        visible: rowArea.containsMouse && text !== ""
        text: row.rowDisabled ? row.disabledReason
                              : label.truncated && rowArea.mouseX < label.x + label.width && row.paramModel
                                ? row.paramModel.displayName
                                : row.paramModel && !row.isCategory && !row.paramModel.isWritable
                                  ? "The camera reports this parameter as read-only" : ""
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 6

        Text {
            id: pin
            objectName: "pin"
            visible: row.enablePin && !row.isCategory
            readonly property bool pinned: row.paramModel ? row.paramModel.selected : false
            text: pinned || pinArea.containsMouse ? "\u2605" : "\u2606"
            color: pinned ? Style.mainaccent : Style.textcolor
            font.pixelSize: 18
            Layout.preferredWidth: 20
            horizontalAlignment: Text.AlignHCenter

            MouseArea {
                id: pinArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    row.paramModel.selected = !row.paramModel.selected
                    lumoraBackEnd.config.setVisibleGenICamSettings(
                                row.cameraModel.qmlParamerterList.getSelectedParameterNames())
                }
            }
            ToolTip.visible: pinArea.containsMouse
            ToolTip.text: "Pin Node Display"
        }

        Text {
            id: label
            objectName: "label"
            text: row.paramModel ? row.paramModel.displayName + ":" : ""
            enabled: !row.rowDisabled
            color: enabled ? Style.textcolor : "grey"
            font.bold: row.isCategory
            font.pixelSize: 13
            elide: Text.ElideMiddle
            // A category has no control beside it, so its title may take the whole row.
            Layout.preferredWidth: row.isCategory ? -1 : 150
            Layout.maximumWidth: row.isCategory ? Number.POSITIVE_INFINITY : 150
            Layout.fillWidth: row.isCategory
        }

        Loader {
            id: control
            objectName: "control"
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: !row.rowDisabled
            sourceComponent: {
                switch (row.dataType) {
                case CQmlCameraParameter.ParamTypeInt32:
                case CQmlCameraParameter.ParamTypeUInt32:
                    return integerControl
                case CQmlCameraParameter.ParamTypeBoolean:
                    return booleanControl
                case CQmlCameraParameter.ParamTypeEnumeration:
                    return enumerationControl
                case CQmlCameraParameter.ParamTypeCommand:
                    return commandControl
                case CQmlCameraParameter.ParamTypeString:
                    return stringControl
                default:
                    return null
                }
            }
        }
    }

    Component {
        id: integerControl
        CameraParameterIntegerControl {
            parameterRow: row
        }
    }

    Component {
        id: booleanControl
        RowLayout {
            spacing: 4
            Switch {
                id: toggle
                objectName: "switch"
                enabled: row.paramModel.isWritable
                checked: row.paramModel.boolValue !== 0
                onClicked: {
                    var turnedOn = row.paramModel.boolValue === 0
                    row.paramModel.boolValue = turnedOn ? 1 : 0
                    row.cameraModel.userSetParameter(row.paramModel)
                    applyAutoModeRule(turnedOn)
                    checked = Qt.binding(function() { return row.paramModel.boolValue !== 0 })
                }
            }
            Text {
                text: row.paramModel.boolValue !== 0 ? "True" : "False"
                font.bold: row.paramModel.boolValue !== 0
                font.pixelSize: 13
                color: parent.enabled ? Style.textcolor : "grey"
                Layout.fillWidth: true
            }
        }
    }

    Component {
        id: enumerationControl
        ComboBox {
            id: combo
            objectName: "combo"
            enabled: row.paramModel.isWritable
            font.pixelSize: 13

            function entries() {
                return row.paramModel.enumRange.split(",").filter(function(entry) { return entry !== "" })
            }
            function showValue() {
                model = entries()
                currentIndex = model.indexOf(row.paramModel.enumValue)
            }
            Component.onCompleted: showValue()
            onActivated: {
                row.paramModel.enumValue = model[index]
                row.cameraModel.userSetParameter(row.paramModel)
            }
            Connections {
                target: row.paramModel
                function onParamValueChanged() { combo.showValue() }
            }
        }
    }

    Component {
        id: commandControl
        Item {
            Button {
                objectName: "command"
                anchors.verticalCenter: parent.verticalCenter
                text: row.paramModel.name
                enabled: row.paramModel.isWritable
                font.pixelSize: 12
                onClicked: row.cameraModel.userSetParameter(row.paramModel)
            }
        }
    }

    Component {
        id: stringControl
        Text {
            objectName: "stringValue"
            text: row.paramModel.stringValue
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            color: enabled ? Style.textcolor : "grey"
        }
    }

    // A switched auto mode drives its manual values: they are not editable while it is on.
    function applyAutoModeRule(turnedOn) {
        var driven = []
        if (paramModel.name === paramNameAutoExposure)
            driven = [paramNameExposure]
        else if (paramModel.name === paramNameAutoGain)
            driven = [paramNameGain]
        else if (paramModel.name === paramNameWbEnable)
            driven = [paramNameWbBGain, paramNameWbRGain, paramNameWbGRGain, paramNameWbGBGain]
        if (driven.length === 0)
            return
        var parameters = cameraModel.qmlParamerterList.parameterList
        for (var i = 0; i < parameters.length; ++i) {
            var parameter = parameters.at(i)
            if (driven.indexOf(parameter.name) >= 0)
                parameter.enabled = !turnedOn
        }
    }
}
