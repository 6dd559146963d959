import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/takes"

// The Project tab over the project files of the test's main: "studio" is loaded with the calibration
// cal_take1 (exported), the backgrounds bg_take1 and bg_take2 (deleted), and the takes walk_take1 (exported,
// raw), run_take1 (deleted) and jump_take1 (one camera raw, one h264); "archive" is a file not loaded.
Item {
    id: root
    width: 1280
    height: 900

    readonly property var database: lumoraBackEnd.recordDatabase
    readonly property var exporter: lumoraBackEnd.exporter

    Component {
        id: viewComponent
        ProjectManagementView {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "ProjectViews"
        when: windowShown

        function createView() {
            var view = createTemporaryObject(viewComponent, root)
            verify(view !== null)
            waitForRendering(view)
            return view
        }

        function find(parent, name) {
            var item = findChild(parent, name)
            verify(item !== null, name)
            return item
        }

        function block(view, projectName) {
            return find(view, "projectBlock_" + projectName)
        }

        function takeItem(view, takeName) {
            return find(block(view, "studio"), "takeItem_" + takeName)
        }

        function projectNamed(name) {
            var loaded = database.loadedProjects
            for (var i = 0; i < loaded.length; ++i) {
                if (loaded[i].name === name)
                    return loaded[i]
            }
            return null
        }

        function polishPending(item) {
            if (isPolishScheduled(item))
                return true
            for (var i = 0; i < item.children.length; ++i) {
                if (polishPending(item.children[i]))
                    return true
            }
            return false
        }

        // Opens or closes a header with its expand button, once the list has placed it: a click computed
        // from the layout before the list's polish lands beside the button.
        function toggle(view, header, open) {
            tryVerify(function () { return !polishPending(view) })
            if (header.open !== open)
                mouseClick(find(header, "expandButton"))
            compare(header.open, open)
            waitForRendering(view) // the column places the details on its next polish
        }

        function save(item, fileName) {
            grabImage(item).save(testOutputDir + "/" + fileName)
        }

        function cleanup() {
            projectRecording.setRecording(projectNamed("studio"), false)
            exporter.exportFormatInt = 0
            var loaded = database.loadedProjects
            for (var i = 0; i < loaded.length; ++i) {
                if (loaded[i].name !== "studio")
                    database.userDeleteProject(loaded[i])
            }
            wait(0) // unloaded projects go on the next turn of the event loop
        }

        function test_loadComboFollowsTheUnloadedProjects() {
            var view = createView()
            var combo = find(view, "loadProjectCombo")
            var apply = find(view, "loadProjectButton")
            compare(database.unloadedProjectNames, ["archive"])
            verify(combo.enabled)
            verify(apply.visible)
            compare(combo.currentText, "archive")

            mouseClick(apply)
            tryVerify(function () { return projectNamed("archive") !== null })
            compare(database.unloadedProjectNames.length, 0)
            verify(!combo.enabled, "no project file left to load")
            verify(!apply.visible)
            verify(combo.displayText.indexOf("Loaded: ") === 0 && combo.displayText.indexOf("archive") > 0,
                   "the empty box names what is loaded: " + combo.displayText)
            tryVerify(function () { return findChild(view, "projectBlock_archive") !== null })

            // Unloading through the block's own dialog brings the entry back.
            var archive = block(view, "archive")
            mouseClick(find(archive, "unloadButton"))
            var dialog = archive.unloadDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Unload Project archive?")
            dialog.accept()
            tryCompare(database, "unloadedProjectNames", ["archive"])
            verify(combo.enabled)
        }

        // The project the Recording and Playback tabs use is marked on its block; a click on another
        // project's name makes that one it, and unloading it hands the mark back.
        function test_chosenProjectIsMarked() {
            var view = createView()
            database.userLoadProject("archive") // loaded: chosen
            tryVerify(function () { return findChild(view, "projectBlock_archive") !== null })
            var studioMark = find(block(view, "studio"), "chosenMark")
            var archiveMark = find(block(view, "archive"), "chosenMark")
            compare(lumoraBackEnd.projectChoice.project, projectNamed("archive"))
            verify(archiveMark.visible && !studioMark.visible)
            verify(find(block(view, "archive"), "projectHeader").selected)
            compare(find(block(view, "archive"), "projectHeader").title, "archive")
            waitForRendering(view)
            save(view, "project-tab-chosen-project.png")

            var studioHeader = find(block(view, "studio"), "projectHeader")
            tryVerify(function () { return !polishPending(view) })
            mouseClick(studioHeader, 20, studioHeader.height / 2)
            compare(lumoraBackEnd.projectChoice.project, projectNamed("studio"))
            verify(studioMark.visible && !archiveMark.visible)
            lumoraBackEnd.projectChoice.project = projectNamed("archive")
            database.userUnloadProject(projectNamed("archive"))
            compare(lumoraBackEnd.projectChoice.project, projectNamed("studio"))
            // The blocks are made again for the new list of projects.
            tryVerify(function () { return find(block(view, "studio"), "chosenMark").visible })
        }

        function test_blankNamesAreRefused() {
            var view = createView()
            var field = find(view, "newProjectField")
            mouseClick(field.children[field.children.length - 1]) // its add button
            verify(field.editButtonOn)
            field.textField.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            verify(!field.textField.acceptableInput)
            verify(field.editButtonOn, "a name of blanks is not entered")
            compare(database.loadedProjects.length, 1)
            // The field says why nothing happened.
            tryCompare(field.textField.ToolTip.toolTip, "visible", true)
            compare(field.textField.ToolTip.toolTip.text, "A project name may not be empty or only blanks")
            tryCompare(field.textField.ToolTip.toolTip, "opacity", 1)
            save(view, "project-name-refused.png")

            field.textField.text = ""
            keyClick(Qt.Key_D)
            keyClick(Qt.Key_Return)
            verify(!field.editButtonOn)
            tryVerify(function () { return projectNamed("d") !== null })

            // The export path takes no blanks either, and keeps the location it had.
            var before = database.exportPath
            var pathField = find(view, "exportPathField")
            pathField.editButtonOn = true
            pathField.textField.text = "   "
            pathField.textField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(database.exportPath, before)
            verify(pathField.refusing)
            compare(pathField.textField.ToolTip.text, "An export path may not be empty or only blanks")
            pathField.textField.text = before + "/next"
            keyClick(Qt.Key_Return)
            compare(database.exportPath, before + "/next")
            compare(find(view, "exportPathText").text, before + "/next")
            database.exportPath = before
        }

        function test_newProjectShowsTakesOpen() {
            var view = createView()
            verify(database.userAddNewProject("fresh"))
            tryVerify(function () { return findChild(view, "projectBlock_fresh") !== null })
            var fresh = block(view, "fresh")
            var takes = find(fresh, "takeSection")
            var calibrations = find(fresh, "calibrationSection")
            verify(takes.open)
            verify(!calibrations.open)
            verify(!find(fresh, "backgroundSection").open)
            verify(find(takes, "deletedFilter").visible)
            compare(find(takes, "deletedFilter").text, "Hide Deleted")
            compare(find(takes, "exportedFilter").text, "Hide Exported")

            // Empty sections neither close nor open.
            mouseClick(takes.header)
            verify(takes.open, "the Takes header cannot close while there is no take")
            mouseClick(calibrations.header)
            verify(!calibrations.open)

            // Once a take exists the header closes, and it closes by itself when the last take goes.
            var project = projectNamed("fresh")
            var capture = project.userAddNewTake("walk")
            verify(capture !== null)
            mouseClick(takes.header)
            verify(!takes.open)
            mouseClick(takes.header)
            verify(takes.open)
            project.removeRequest(capture)
            tryCompare(project.takes, "length", 0)
            verify(!takes.open)
        }

        function test_filtersHideDeletedAndExportedTakes() {
            var view = createView()
            var studio = block(view, "studio")
            var takes = find(studio, "takeSection")
            var hideDeleted = find(takes, "deletedFilter")
            var hideExported = find(takes, "exportedFilter")
            var walk = takeItem(view, "walk_take1")
            var run = takeItem(view, "run_take1")
            var jump = takeItem(view, "jump_take1")
            verify(walk.visible && run.visible && jump.visible)

            mouseClick(hideDeleted)
            compare(hideDeleted.text, "Show Deleted")
            verify(!run.visible, "the deleted take is hidden")
            verify(walk.visible && jump.visible)
            mouseClick(hideExported)
            compare(hideExported.text, "Show Exported")
            verify(!walk.visible, "the exported take is hidden")
            verify(jump.visible)

            mouseClick(hideDeleted)
            mouseClick(hideExported)
            verify(walk.visible && run.visible && jump.visible)

            // The background section filters its own list.
            var backgrounds = find(studio, "backgroundSection")
            mouseClick(backgrounds.header)
            verify(backgrounds.open)
            var bg2 = find(backgrounds, "captureItem_bg_take2")
            verify(bg2.visible)
            mouseClick(find(backgrounds, "deletedFilter"))
            verify(!bg2.visible)
            verify(find(backgrounds, "captureItem_bg_take1").visible)
        }

        function test_deletedCaptureLosesDeleteAndIsStruckThrough() {
            var view = createView()
            var run = takeItem(view, "run_take1")
            var walk = takeItem(view, "walk_take1")
            toggle(view, run.header, true)
            toggle(view, walk.header, true)
            var runInfo = find(run, "takeInfoView")
            var walkInfo = find(walk, "takeInfoView")

            compare(find(runInfo, "captureLabel").text, "Capture (Deleted)")
            verify(!find(runInfo, "deleteButton").visible)
            verify(find(runInfo, "directoryText").font.strikeout)
            verify(find(runInfo, "captureSummary").text.endsWith(" (DELETED)"))
            verify(find(run.header, "deletedMark").visible)
            verify(!find(find(run.header, "backgroundChooser"), "editLinkButton").visible)
            verify(!find(find(run.header, "calibrationChooser"), "editLinkButton").visible)

            compare(find(walkInfo, "captureLabel").text, "Capture")
            verify(find(walkInfo, "deleteButton").visible)
            verify(!find(walkInfo, "directoryText").font.strikeout)
            compare(find(walkInfo, "captureSummary").text,
                    "Capture Time: 2026_12_01_09_30_00_000 Frames per camera: 120 Total bad frames: 2"
                    + " Frame Rate: 30fps")
            // The line's figures are the lowest of the cameras: where the pointer rests, it says so.
            var summary = find(walkInfo, "captureSummary")
            verify(summary.figuresNote.indexOf("Frames per camera and Frame Rate are the lowest") === 0,
                   String(summary.figuresNote))
            mouseMove(summary, 40, summary.height / 2)
            tryCompare(ToolTip.toolTip, "visible", true)
            compare(ToolTip.toolTip.text, summary.figuresNote)
            waitForRendering(view)
            save(view, "project-tab-summary-tooltip.png")
            mouseMove(view, view.width - 5, view.height - 5)
            tryCompare(ToolTip.toolTip, "visible", false)
            verify(find(walk.header, "exportedMark").visible)
            verify(!find(walk.header, "deletedMark").visible)
        }

        function test_backgroundRelinkOffersCapturesNotDeleted() {
            var view = createView()
            var walk = takeItem(view, "walk_take1")
            var chooser = find(walk.header, "backgroundChooser")
            compare(find(chooser, "linkedName").text, "bg_take1")
            compare(find(find(takeItem(view, "jump_take1").header, "calibrationChooser"), "linkedName").text,
                    "N/A")
            mouseClick(find(chooser, "editLinkButton"))
            var combo = find(chooser, "linkCombo")
            verify(combo.visible)
            compare(combo.count, 1, "bg_take2 is deleted")
            compare(combo.currentText, "bg_take1")

            // Choosing writes the link and ends editing.
            var take = walk.take
            var jumpTake = takeItem(view, "jump_take1").take
            var jumpChooser = find(takeItem(view, "jump_take1").header, "calibrationChooser")
            mouseClick(find(jumpChooser, "editLinkButton"))
            var calibrationCombo = find(jumpChooser, "linkCombo")
            compare(calibrationCombo.currentIndex, -1, "no calibration yet")
            calibrationCombo.activated(0)
            compare(jumpTake.calibration.displayName, "cal_take1")
            verify(!calibrationCombo.visible)
            compare(find(jumpChooser, "linkedName").text, "cal_take1")
            jumpTake.calibration = null
            compare(take.background.displayName, "bg_take1")
        }

        function test_exportButtonFollowsTheExportFormat() {
            var view = createView()
            var walkButton = find(takeItem(view, "walk_take1").header, "exportButton")
            var jumpButton = find(takeItem(view, "jump_take1").header, "exportButton")
            var table = [
                {format: 0, walk: true, jump: false},  // raw: the h264 camera cannot
                {format: 2, walk: true, jump: false},  // TIFF
                {format: 4, walk: false, jump: false}, // h264: the raw cameras cannot
            ]
            for (var i = 0; i < table.length; ++i) {
                exporter.exportFormatInt = table[i].format
                compare(walkButton.buttonEnabled, table[i].walk, "walk at format " + table[i].format)
                compare(jumpButton.buttonEnabled, table[i].jump, "jump at format " + table[i].format)
            }
            compare(jumpButton.shownTooltip, "Export to selected format not supported for this recording.")
            exporter.exportFormatInt = 3
            compare(walkButton.shownTooltip, "Add To Export Queue")

            // The calibration section's capture header judges its own cameras.
            var studio = block(view, "studio")
            var calibrations = find(studio, "calibrationSection")
            mouseClick(calibrations.header)
            var calibration = find(calibrations, "captureItem_cal_take1")
            verify(find(calibration.header, "exportButton").buttonEnabled)
            exporter.exportFormatInt = 5
            verify(!find(calibration.header, "exportButton").buttonEnabled)
        }

        function test_deleteDialogWarnsWhenNeverExported() {
            var view = createView()
            var takes = find(block(view, "studio"), "takeSection")
            var cases = [
                // The exported walk take is filtered out first, so the never exported jump take's details
                // fit in the window.
                {take: "jump_take1", hideExported: true,
                 title: "Delete capture jump_take1 from source storage devices?"
                        + " This take has not been exported yet."},
                {take: "walk_take1", hideExported: false,
                 title: "Delete capture walk_take1 from source storage devices?"},
            ]
            for (var i = 0; i < cases.length; ++i) {
                var filter = find(takes, "exportedFilter")
                if (filter.checked !== cases[i].hideExported) {
                    mouseClick(filter)
                    waitForRendering(view)
                }
                var item = takeItem(view, cases[i].take)
                toggle(view, item.header, true)
                var info = find(item, "takeInfoView")
                mouseClick(find(info, "deleteButton"))
                tryCompare(info.deleteDialog, "opened", true)
                compare(info.deleteDialog.title, cases[i].title)
                if (i === 0)
                    save(view, "project-delete-dialog.png")
                info.deleteDialog.reject()
                tryCompare(info.deleteDialog, "visible", false)
                toggle(view, item.header, false)
            }

            // A background capture's own dialog names it without "capture".
            var backgrounds = find(block(view, "studio"), "backgroundSection")
            mouseClick(backgrounds.header)
            verify(backgrounds.open)
            var bg1 = find(backgrounds, "captureItem_bg_take1")
            toggle(view, bg1.header, true)
            verify(bg1.header.open)
            waitForRendering(view)
            mouseClick(find(bg1, "deleteButton"))
            tryCompare(bg1.deleteDialog, "opened", true)
            compare(bg1.deleteDialog.title,
                    "Delete bg_take1 from source storage devices? This take has not been exported yet.")
            bg1.deleteDialog.reject()
        }

        function test_noteEditStampsTheEditTime() {
            var view = createView()
            var jump = takeItem(view, "jump_take1")
            toggle(view, jump.header, true)
            var notes = find(jump, "noteView")
            var area = find(notes, "noteArea")
            verify(area.readOnly)
            verify(!find(notes, "lastEditedText").visible)
            mouseClick(find(notes, "editNoteButton"))
            verify(!area.readOnly)
            area.text = "Jumped twice."
            mouseClick(find(notes, "saveNoteButton"))
            verify(area.readOnly)
            compare(jump.take.notes.noteText, "Jumped twice.")
            verify(find(notes, "lastEditedText").visible)
            verify(find(notes, "lastEditedText").text.startsWith("(Last edited: "))
        }

        function test_queuePaneCollapsesAndReopensAtItsWidth() {
            var view = createView()
            var pane = find(view, "exportQueueSideBar")
            var handle = view.splitView.getHandleAt(0)
            verify(handle !== null && handle.collapsable)
            compare(pane.width, 400)
            verify(!handle.collapsed)
            handle.closeRequested()
            tryCompare(pane, "width", 0)
            verify(handle.collapsed)
            verify(find(view, "projectView").width > 1000)
            handle.openRequested()
            tryCompare(pane, "width", 400)
            verify(!handle.collapsed)
        }

        // While a capture of the project records, its block refuses unload and delete and says why; the
        // database refuses them too (a dialog opened before the recording started may still be accepted).
        function test_recordingProjectRefusesUnloadAndDelete() {
            var view = createView()
            var studio = projectNamed("studio")
            var studioBlock = block(view, "studio")
            var unload = find(studioBlock, "unloadButton")
            var remove = find(studioBlock, "deleteProjectButton")
            var refusal = find(studioBlock, "recordingRefusal")
            verify(unload.buttonEnabled && remove.buttonEnabled)
            verify(!refusal.visible)

            projectRecording.setRecording(studio, true)
            tryCompare(unload, "buttonEnabled", false)
            verify(!remove.buttonEnabled)
            verify(refusal.visible)
            var why = "Recording into this project: it cannot be unloaded or deleted until the recording ends."
            compare(refusal.text, why)
            // Each greyed button also says why when the pointer rests on it.
            compare(unload.shownTooltip, why)
            compare(remove.shownTooltip, why)
            mouseMove(unload, unload.width / 2, unload.height / 2)
            tryCompare(unload.ToolTip.toolTip, "visible", true)
            compare(unload.ToolTip.toolTip.text, why)
            tryCompare(unload.ToolTip.toolTip, "opacity", 1)
            waitForRendering(view)
            save(view, "project-block-recording.png")
            database.userUnloadProject(studio)
            database.userDeleteProject(studio)
            wait(0) // an unload would dispose of the project on the next turn
            verify(projectNamed("studio") !== null)
            compare(database.unloadedProjectNames, ["archive"])

            projectRecording.setRecording(studio, false)
            tryCompare(unload, "buttonEnabled", true)
            verify(remove.buttonEnabled && !refusal.visible)
            compare(unload.shownTooltip, "")
        }

        function test_screenshotWithATakeOpen() {
            var view = createView()
            var walk = takeItem(view, "walk_take1")
            toggle(view, walk.header, true)
            save(view, "project-tab-take-open.png")
        }
    }
}
