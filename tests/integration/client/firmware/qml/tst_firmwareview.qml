import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0

// The firmware view of the side bar on the real server's two cameras: its toggle, which rows may start while
// cameras stream, the confirmations, and a firmware update and an XML load started from it.
FirmwareScene {
    id: sceneRoot

    TestCase {
        id: test
        name: "FirmwareView"
        when: windowShown

        readonly property var cameras: testCameras
        readonly property var sidebar: sceneRoot.sidebar
        readonly property var serverlist: lumoraBackEnd.serverlist
        // A real server answers one request at a time, and a busy machine makes each answer slow.
        readonly property int stateTimeout: 30000

        function view() { return sidebar.firmwarePanel.item }
        function shot(name) {
            waitForRendering(sceneRoot)
            grabImage(sceneRoot).save(testOutputDir + "/" + name)
        }
        function openView() {
            sceneRoot.graph.selectCameras(cameras)
            if (!sidebar.firmwareButton.checked)
                mouseClick(sidebar.firmwareButton)
            tryVerify(function () { return view() !== null })
            return view()
        }
        function chooseFiles(v) {
            v.firmwareRow.fileUrl = testFiles.firmware
            v.xmlProgramRow.fileUrl = testFiles.xmlProgram
            v.xmlLoadRow.fileUrl = testFiles.xmlLoad
            // The start buttons appear with the files; the rows place them on the next polish.
            waitForRendering(v)
        }
        function allCameras(check) {
            for (var i = 0; i < cameras.length; ++i) {
                if (!check(cameras[i]))
                    return false
            }
            return true
        }
        function setStreaming(on) {
            serverlist.applyStreamSettingToAll(on ? Camera.StreamWithThumbnail : Camera.NoStream)
            tryVerify(function () { return allCameras(function (c) { return c.status.isStreaming === on }) },
                      stateTimeout)
            tryVerify(function () { return (serverlist.numStreamingCameras > 0) === on }, 5000)
        }
        function okButton(dialog) { return dialog.standardButton(Dialog.Ok) }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
            tryVerify(function () { return allCameras(function (c) { return c.status.isStreaming }) },
                      stateTimeout)
        }

        function cleanup() {
            if (view())
                view().confirmDialog.close()
            sceneRoot.graph.selectCameras([])
        }

        // The toggle needs a selected camera, and leaves its view when the last one goes.
        function test_toggle() {
            verify(!sidebar.firmwareButton.enabled)
            compare(view(), null)
            var v = openView()
            verify(sidebar.firmwarePanel.visible)
            compare(v.camerasToUpdate.length, 2)
            sceneRoot.graph.selectCameras([cameras[1]])
            compare(v.camerasToUpdate.length, 1)
            compare(v.camerasToUpdate[0], cameras[1])
            sceneRoot.graph.selectCameras([])
            verify(!sidebar.firmwareButton.enabled)
            verify(!sidebar.firmwareButton.checked)
            compare(view(), null)
        }

        // Programming waits for every camera to stop streaming, loading does not; without cameras nothing
        // may start, and the tips say why, missing cameras first.
        function test_start_buttons() {
            var v = openView()
            chooseFiles(v)
            var rows = [v.firmwareRow, v.xmlProgramRow, v.xmlLoadRow]
            // The view's binding, not the list's live count: the binding follows the once-a-second update.
            tryVerify(function () { return v.anyCamerasStreaming }, 5000)
            compare(rows.map(function (r) { return r.startButton.enabled }), [false, false, true])
            compare(v.firmwareRow.startTip, "Program firmware: Cannot program firmware with streaming cameras")
            compare(v.xmlProgramRow.startTip, "Program XML: Cannot program XML with streaming cameras")
            compare(v.xmlLoadRow.startTip, "Load XML")
            // The disabled button's tip comes from the area over it.
            mouseMove(v.firmwareRow.startButton, 5, 5)
            tryVerify(function () { return v.firmwareRow.tipArea.containsMouse })
            tryVerify(function () { return ToolTip.toolTip.visible && ToolTip.toolTip.opacity === 1 })
            shot("firmware-view-streaming.png")

            v.camerasToUpdate = []
            compare(rows.map(function (r) { return r.startButton.enabled }), [false, false, false])
            compare(v.firmwareRow.startTip, "Program firmware: No selected cameras")
            compare(v.xmlProgramRow.startTip, "Program XML: No selected cameras")
            // Asked anyway, the confirmation has nothing to confirm.
            v.confirm(v.xmlLoadRow)
            tryCompare(v.confirmDialog, "opened", true)
            compare(v.confirmDialog.title, "No cameras selected.")
            compare(okButton(v.confirmDialog), null)
            verify(v.confirmDialog.standardButton(Dialog.Cancel) !== null)
            v.confirmDialog.close()

            // The count of streaming cameras follows the list's status update, once a second.
            v.camerasToUpdate = cameras
            setStreaming(false)
            tryVerify(function () { return v.programmingAllowed }, 3000)
            compare(rows.map(function (r) { return r.startButton.enabled }), [true, true, true])
            compare(v.firmwareRow.startTip, "Program firmware")
            setStreaming(true)
            tryVerify(function () { return !v.programmingAllowed }, 3000)
            compare(rows.map(function (r) { return r.startButton.enabled }), [false, false, true])
        }

        function test_program_data() {
            return [
                { tag: "firmware", row: "firmwareRow", label: "Firmware:", file: "firmware",
                  title: "Are you sure you want to update firmware for 2 camera(s)?", shot: "firmware-confirm.png" },
                { tag: "xml", row: "xmlProgramRow", label: "XML:", file: "xmlProgram",
                  title: "Are you sure you want to update xml for 2 camera(s)?", shot: "" }
            ]
        }

        // Both cameras update from the view: they show the update, close at its end and are opened again.
        function test_program(data) {
            setStreaming(false)
            var v = openView()
            tryVerify(function () { return v.programmingAllowed }, 3000)
            var row = v[data.row]
            compare(row.fileText.visible, false)
            compare(row.startButton.visible, false)
            chooseFiles(v)
            verify(row.fileText.visible)
            compare(row.fileLabel.text, data.label)
            compare(row.fileText.text, String(testFiles[data.file]))
            mouseClick(row.startButton)
            tryCompare(v.confirmDialog, "opened", true)
            compare(v.confirmDialog.title, data.title)
            if (data.shot !== "")
                shot(data.shot)

            var closed = [spyOn(cameras[0].status), spyOn(cameras[1].status)]
            mouseClick(okButton(v.confirmDialog))
            // OK starts the update as it is clicked; an XML update may be over before the dialog has gone.
            verify(allCameras(function (c) { return c.status.isUpdating }))
            tryCompare(v.confirmDialog, "visible", false)
            if (data.tag === "firmware") {
                // The painters show the update while the server runs it.
                waitForRendering(sceneRoot)
                grabImage(sceneRoot).save(testOutputDir + "/camera-updating.png")
            }
            tryVerify(function () { return !allCameras(function (c) { return c.status.isUpdating }) }, 10000)
            closed.forEach(function (spy) { spy.wait(stateTimeout) })
            tryVerify(function () { return allCameras(function (c) { return c.status.isOpen }) }, stateTimeout)
            setStreaming(true)
        }

        // An XML load needs no stop of the streams: the cameras close and open again with the file.
        function test_xml_load_while_streaming() {
            var v = openView()
            chooseFiles(v)
            mouseClick(v.xmlLoadRow.startButton)
            tryCompare(v.confirmDialog, "opened", true)
            compare(v.confirmDialog.title, "Are you sure you want to load xml for 2 camera(s)?")
            var closed = [spyOn(cameras[0].status), spyOn(cameras[1].status)]
            mouseClick(okButton(v.confirmDialog))
            closed.forEach(function (spy) { spy.wait(stateTimeout) })
            tryVerify(function () { return allCameras(function (c) { return c.status.isStreaming }) },
                      stateTimeout)
        }

        function spyOn(status) {
            var spy = closedSpy.createObject(test, { "target": status })
            return spy
        }
    }

    Component {
        id: closedSpy
        SignalSpy { signalName: "cameraClosed" }
    }
}
