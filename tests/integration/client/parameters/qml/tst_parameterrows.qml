import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/cameras"
import "qrc:/qml/components"

// Parameter rows on their own: on the real camera's parameters, on parameter objects with properties no
// simulated camera has, and with a recording manager the tests drive.
Item {
    id: root
    width: 480
    height: 200

    Component {
        id: rowComponent
        CameraParameter {
            width: 460
            height: 40
        }
    }

    QtObject {
        id: recordingStub
        property int recordingState: RecordingManager.StoppedRecording
    }

    ParameterTestCase {
        id: test
        name: "ParameterRows"

        function init() {
            fixture.clearSent()
        }

        function test_enteredValueRoundsToIncrement_data() {
            return [
                {tag: "increment 10", minimum: 0, increment: 10, typed: "1005", sent: "Level=1000"},
                {tag: "increment 0 counts as 1", minimum: 0, increment: 0, typed: "1005", sent: "Level=1005"},
                {tag: "steps counted from the minimum", minimum: 5, increment: 10, typed: "1003",
                 sent: "Level=995"},
                {tag: "above the maximum", minimum: 0, increment: 10, typed: "3000", sent: ""},
            ]
        }

        function test_enteredValueRoundsToIncrement(data) {
            var parameter = fixture.makeParameter("Level", CQmlCameraParameter.ParamTypeUInt32, data.minimum,
                                                  2000, data.increment, 100)
            var row = createTemporaryObject(rowComponent, root, {paramModel: parameter, cameraModel: camera})
            var field = control(row, "field")
            field.forceActiveFocus()
            verify(parameter.focusActive, "a field being edited keeps its value from the poll")
            field.selectAll()
            typeText(data.typed)
            keyClick(Qt.Key_Return)
            compare(fixture.sent, data.sent === "" ? [] : [data.sent])
            compare(field.color, data.sent === "" ? Style.errorColor : Style.textcolor,
                    "input out of range shows as an error")
        }

        function test_sliderWaitsForPendingSet() {
            var gain = parameterNamed("Gain")
            var row = createTemporaryObject(rowComponent, root, {paramModel: gain, cameraModel: camera})
            var slider = control(row, "slider")
            var shown = slider.value

            fixture.pauseServer()
            camera.userSetParameter(gain)
            verify(camera.userIsSettingParameter("Gain"))
            fixture.clearSent()
            mousePress(slider, slider.width * 0.2, slider.height / 2)
            mouseMove(slider, slider.width * 0.6, slider.height / 2, -1, Qt.LeftButton)
            mouseMove(slider, slider.width * 0.8, slider.height / 2, -1, Qt.LeftButton)
            compare(fixture.sent, [], "no move is sent while the set is pending")
            compare(slider.value, shown, "the slider shows the camera's value")
            mouseRelease(slider, slider.width * 0.8, slider.height / 2)
            compare(fixture.sent, ["Gain=" + shown], "the release sends once")
            fixture.resumeServer()
            tryVerify(function() { return !camera.userIsSettingParameter("Gain") }, 5000)

            // Nothing pending: a move is sent at once and the camera takes it.
            fixture.clearSent()
            mousePress(slider, slider.width * 0.2, slider.height / 2)
            mouseMove(slider, slider.width * 0.5, slider.height / 2, -1, Qt.LeftButton)
            verify(fixture.sent.length >= 1, "a move is sent")
            mouseRelease(slider, slider.width * 0.5, slider.height / 2)
            var moved = slider.value
            verify(moved !== shown)
            compare(fixture.sent[fixture.sent.length - 1], "Gain=" + moved)
            compare(refreshedValue("Gain").uint32Value, moved)
        }

        function test_floatListedWithoutControl() {
            // The server leaves floats out of its lists; a row must still cope with one.
            var gamma = fixture.makeParameter("Gamma", CQmlCameraParameter.ParamTypeFloat, 0, 0, 0, 0)
            var row = createTemporaryObject(rowComponent, root, {paramModel: gamma, cameraModel: camera})
            compare(findChild(row, "label").text, "Gamma:")
            compare(control(row, "control").item, null)
        }

        function test_disabledRowsSayWhy_data() {
            return [
                {tag: "stopped", name: "Focus", state: RecordingManager.StoppedRecording, reason: ""},
                {tag: "starting", name: "Focus", state: RecordingManager.StartingRecording,
                 reason: "Parameter disabled during recording"},
                {tag: "recording", name: "Focus", state: RecordingManager.StartedRecording,
                 reason: "Parameter disabled during recording"},
                {tag: "stopping", name: "Focus", state: RecordingManager.StoppingRecording,
                 reason: "Parameter disabled during recording"},
                {tag: "always", name: "Iris", state: RecordingManager.StoppedRecording,
                 reason: "Parameter disabled in LumoraPro"},
            ]
        }

        function test_disabledRowsSayWhy(data) {
            recordingStub.recordingState = data.state
            var row = createTemporaryObject(rowComponent, root, {paramModel: parameterNamed(data.name),
                                                 cameraModel: camera, recordingManager: recordingStub})
            var disabled = data.reason !== ""
            compare(control(row, "slider").enabled, !disabled)
            compare(findChild(row, "label").enabled, !disabled)
            mouseMove(row, row.width - 10, row.height / 2)
            var tip = findChild(row, "rowTip")
            compare(tip.visible, disabled)
            compare(tip.text, data.reason)
            // Back at rest, the recording no longer holds the row.
            recordingStub.recordingState = RecordingManager.StoppedRecording
            compare(control(row, "slider").enabled, data.name !== "Iris")
        }

        // A parameter the camera does not let anyone write: its controls are off and the row says so.
        function test_readOnlyRowSaysSo() {
            var sensorWidth = parameterNamed("SensorWidth")
            verify(sensorWidth !== null)
            verify(!sensorWidth.isWritable)
            var row = createTemporaryObject(rowComponent, root, {paramModel: sensorWidth, cameraModel: camera})
            verify(!control(row, "slider").enabled)
            mouseMove(row, row.width - 10, row.height / 2)
            var tip = findChild(row, "rowTip")
            tryCompare(tip, "visible", true)
            compare(tip.text, "The camera reports this parameter as read-only")
        }
    }
}
