import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/takes"

// The export queue view over the back end's export manager and the rig's server: the queue's buttons, its
// numbering from the bottom and reordering by drag, the script row, and a running export with its progress
// and its cancel.
Item {
    id: root
    width: 420
    height: 760

    readonly property var exporter: lumoraBackEnd.exporter

    Component {
        id: viewComponent
        ExportQueueView {
            anchors.fill: parent
        }
    }

    SignalSpy {
        id: queueSpy
        target: root.exporter
        signalName: "exportQueueChanged"
    }

    TestCase {
        name: "ExportQueueView"
        when: windowShown

        function createView() {
            var view = createTemporaryObject(viewComponent, root)
            verify(view !== null)
            waitForRendering(view)
            return view
        }

        function find(view, name) {
            var item = findChild(view, name)
            verify(item !== null, name)
            return item
        }

        function childrenNamed(item, name) {
            var found = []
            for (var i = 0; i < item.children.length; ++i) {
                var child = item.children[i]
                if (child.objectName === name && child.visible)
                    found.push(child)
                found = found.concat(childrenNamed(child, name))
            }
            return found
        }

        // The queue's rows from the bottom of the view up.
        function rowsFromBottom(view) {
            var rows = childrenNamed(view, "queueRow")
            rows.sort(function(a, b) { return b.mapToItem(root, 0, 0).y - a.mapToItem(root, 0, 0).y })
            return rows
        }

        // Grabbing renders the scene as it is; waiting for a frame first lets events change it.
        function save(view, name, now) {
            if (!now)
                waitForRendering(view)
            grabImage(view).save(testOutputDir + "/" + name + ".png")
        }

        function queueOfThree() {
            exporter.paused = true
            for (var i = 0; i < 3; ++i)
                verify(exporter.enqueueExport(testTakes[i]))
            compare(exporter.exportQueue.length, 3)
        }

        function init() {
            exporter.setPostExportScriptUrl("")
            exporter.paused = true
            exporter.clearExportQueue()
            exporter.paused = false
            tryVerify(function() { return exporter.currentExport === null }, 30000)
            queueSpy.clear()
        }

        function cleanup() {
            serverCpuContention.stop()
        }

        function test_emptyQueue() {
            var view = createView()
            // Both queue buttons are off and say why.
            for (var name of ["pauseButton", "clearQueueButton"]) {
                verify(!find(view, name).buttonEnabled, name)
                compare(find(view, name).shownTooltip, "The queue is empty", name)
            }
            verify(!find(view, "currentExportRow").visible)
            compare(find(view, "scriptText").text, "N/A")
            verify(!find(view, "clearScriptButton").visible)
            var servers = childrenNamed(view, "serverExportRow")
            compare(servers.length, 1)
            compare(find(servers[0], "serverAddress").text, "127.0.0.1")
            compare(find(servers[0], "jobsText").text, "Jobs Completed: 0/0")
            save(view, "export-queue-empty")
        }

        function test_scriptRow() {
            var view = createView()
            exporter.setPostExportScriptUrl("file:///opt/scripts/after-export.sh")
            compare(find(view, "scriptText").text, "/opt/scripts/after-export.sh")
            var clear = find(view, "clearScriptButton")
            verify(clear.visible)
            mouseClick(clear)
            compare(exporter.scriptPath, "")
            compare(find(view, "scriptText").text, "N/A")
        }

        function test_formatComboWritesTheFormat() {
            exporter.exportFormatInt = 3
            var view = createView()
            var combo = find(view, "formatCombo")
            compare(combo.currentText, "JPEG")
            combo.activated(2)
            compare(exporter.exportFormatInt, 2)
            exporter.exportFormatInt = 0
        }

        function test_rowsNumberedFromTheBottom() {
            var view = createView()
            queueOfThree()
            waitForRendering(view)
            var rows = rowsFromBottom(view)
            compare(rows.length, 3)
            compare(rows[0].rowText, "1: " + testTakes[0].displayName)
            compare(rows[2].rowText, "3: " + testTakes[2].displayName)
            verify(find(view, "pauseButton").buttonEnabled)
            verify(find(view, "clearQueueButton").buttonEnabled)
            compare(find(view, "clearQueueButton").shownTooltip, "Remove all queued items")
            save(view, "export-queue-three-queued")
        }

        function test_dragLowestRowToTheTop() {
            var view = createView()
            queueOfThree()
            waitForRendering(view)
            var rows = rowsFromBottom(view)
            var lowest = rows[0]
            // The pointer moves in the window's coordinates, as a hand's would: the dragged row's own place in
            // the list changes as it passes the others, whenever the list lays itself out again.
            var start = lowest.mapToItem(root, lowest.width / 3, lowest.height / 2)
            var rise = lowest.mapToItem(root, 0, 0).y - rows[2].mapToItem(root, 0, 0).y + 10
            queueSpy.clear()
            var area = lowest
            while (area.held === undefined)
                area = area.parent
            mousePress(root, start.x, start.y)
            // Held once the press has lasted the row's press-and-hold time.
            tryVerify(function () { return area.held })
            for (var step = 1; step <= 20; ++step) {
                mouseMove(root, start.x, start.y - rise * step / 20)
                // The row's drag hands its position to the drop areas on a posted event: one turn per step.
                wait(0)
            }
            mouseRelease(root, start.x, start.y - rise)
            tryCompare(queueSpy, "count", 1)
            var queue = exporter.exportQueue
            compare(queue[0], testTakes[1])
            compare(queue[1], testTakes[2])
            compare(queue[2], testTakes[0])
            // The list makes new rows for the new order; the old ones go on a later turn of the event loop.
            tryVerify(function() {
                var rows = rowsFromBottom(view)
                return rows.length === 3 && rows[2].rowText === "3: " + testTakes[0].displayName
            })
        }

        function test_runningExportShowsProgressAndCancels() {
            exporter.exportFormatInt = 2
            var view = createView()
            // Slowed until the cancel is asked for, so a take's export is seen running.
            serverCpuContention.start()
            compare(find(view, "formatCombo").currentText, "TIFF")
            for (var i = 0; i < 3; ++i)
                verify(exporter.enqueueExport(testTakes[i]))
            compare(exporter.currentExport, testTakes[0])
            verify(find(view, "currentExportRow").visible)
            compare(find(view, "currentExportName").text, testTakes[0].displayName)
            tryVerify(function() { return rowsFromBottom(view).length === 2 })

            // Saved once a frame with the server's progress is drawn while the export still runs.
            var server = childrenNamed(view, "serverExportRow")[0]
            var framesBar = find(server, "framesBar")
            // tryVerify calls the function once more after it has held: the first success is kept.
            var saved = false
            tryVerify(function() {
                if (saved)
                    return true
                if (framesBar.value <= 0)
                    return false
                waitForRendering(view)
                if (framesBar.value <= 0 || exporter.currentExport === null)
                    return false
                verify(find(server, "jobsBar").to >= 2)
                verify(find(server, "framesText").text.startsWith("Frames Comleted: "))
                save(view, "export-queue-running", true)
                saved = true
                return true
            }, 20000)

            // Whichever take is current now is cancelled: the hourglass shows until the server has stopped.
            var cancel = find(view, "cancelExportButton")
            verify(cancel.buttonEnabled)
            mouseClick(cancel)
            var dialog = findChild(view, "cancelExportDialog")
            verify(dialog !== null)
            tryVerify(function() { return dialog.opened })
            verify(exporter.currentExport !== null)
            compare(dialog.title, "Cancel the export of take " + exporter.currentExport.displayName + "?")
            dialog.accept()
            verify(exporter.currentCancelled)
            verify(!cancel.buttonEnabled)
            compare(cancel.shownTooltip, "Already cancelling: waiting for the servers to stop")
            verify(find(view, "cancellingIcon").visible)
            tryVerify(function() { return !dialog.visible })
            if (exporter.currentCancelled)
                save(view, "export-queue-cancelling", true)
            serverCpuContention.stop()
            tryVerify(function() { return !exporter.currentCancelled }, 30000)
            verify(!find(view, "cancellingIcon").visible)
            tryVerify(function() { return exporter.currentExport === null }, 60000)
            verify(!find(view, "currentExportRow").visible)
            exporter.exportFormatInt = 0
        }
    }
}
