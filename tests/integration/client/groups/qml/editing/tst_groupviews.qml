import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import ".."

// The groups panel over the real server's four cameras, opened without streams, in two groups: locking,
// adding, renaming and deleting groups, dragging rows within and between groups, selecting by click, the live
// display settings.
GroupViewsScene {
    id: sceneRoot

    GroupsTestCase {
        name: "GroupViews"
        scene: sceneRoot
        when: windowShown

        function test_lock_guards_editing() {
            var header = groupArea(0).header
            var addButton = findChild(panel.controls, "addGroupButton")
            var lockButton = findChild(panel.controls, "lockButton")
            var deleteItem = findChild(header.groupMenu, "deleteGroupItem")

            verify(!addButton.enabled)
            verify(!header.nameField.enabled)
            verify(!deleteItem.enabled)
            // The greyed add button and delete entry say why.
            var unlockFirst = "Unlock the display groups first (the lock button)"
            compare(addButton.parent.parent.shownTooltip, unlockFirst)
            compare(findChild(deleteItem, "reasonText").text, unlockFirst)
            openMenu(header.groupMenu)
            grabImage(root).save(testOutputDir + "/groups-menu-locked-reason.png")
            header.groupMenu.close()
            tryCompare(header.groupMenu, "visible", false)
            compare(lockButton.icon.source.toString(), images + "lock-white-36dp.svg")
            compare(lockButton.ToolTip.text, "Edit display groups")
            // A held row does not move while locked.
            dragRow(row(0, 0), row(0, 1))
            verify(!row(0, 0).held)
            compare(serials(0), [serial(0), serial(1)])

            mouseClick(lockButton)
            verify(!config.groupsLocked)
            verify(addButton.enabled && header.nameField.enabled && deleteItem.enabled)
            compare(addButton.parent.parent.shownTooltip, "Add display group")
            verify(!findChild(deleteItem, "reasonText").visible)
            verify(lockButton.highlighted)
            compare(lockButton.icon.source.toString(), images + "lock_open-white-36dp.svg")
            compare(lockButton.ToolTip.text, "Lock display groups")
            mouseClick(lockButton)
            verify(config.groupsLocked)
        }

        function test_single_group_cannot_be_deleted() {
            config.groupsLocked = false
            displayGroups.removeGroup(group(1))
            tryCompare(displayGroups.groups, "length", 1)
            compare(serials(0), [serial(0), serial(1), serial(2), serial(3)])
            var deleteItem = findChild(groupArea(0).header.groupMenu, "deleteGroupItem")
            verify(!deleteItem.enabled)
            compare(deleteItem.reason, "The last group cannot be deleted")
        }

        function test_delete_group_asks_first() {
            config.groupsLocked = false
            var header = groupArea(1).header
            openMenu(header.groupMenu)
            mouseClick(findChild(header.groupMenu, "deleteGroupItem"))
            tryCompare(header.confirmation, "opened", true)
            compare(header.confirmation.question, "Are you sure you want to delete group Second?")
            header.confirmation.reject()
            compare(displayGroups.groups.length, 2)
            openMenu(header.groupMenu)
            mouseClick(findChild(header.groupMenu, "deleteGroupItem"))
            tryCompare(header.confirmation, "opened", true)
            header.confirmation.accept()
            tryCompare(displayGroups.groups, "length", 1)
            compare(serials(0), [serial(0), serial(1), serial(2), serial(3)])
        }

        function test_add_group_field_data() {
            return [
                { tag: "existing name refused", typed: "Second", shown: "Second", free: false, created: "",
                  shot: "groups-add-existing.png" },
                { tag: "trailing blanks trimmed", typed: "Third  ", shown: "Third  ", free: true, created: "Third" },
                { tag: "leading blank cannot be typed", typed: " Left", shown: "Left", free: true, created: "Left" },
                { tag: "blanks only", typed: "   ", shown: "", free: true, created: "" },
                { tag: "other characters refused after the first", typed: "a-b.c", shown: "abc", free: true,
                  created: "abc" }
            ]
        }
        function test_add_group_field(data) {
            config.groupsLocked = false
            var field = panel.controls.groupNameField
            mouseClick(findChild(panel.controls, "addGroupButton"))
            tryCompare(panel.controls.addMenu, "opened", true)
            tryCompare(field, "activeFocus", true)
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed[i])
            compare(field.text, data.shown)
            compare(field.nameFree, data.free)
            compare(Qt.colorEqual(field.color, data.free ? "#4CAF50" : "#F44336"), true)
            if (data.shot) {
                waitForRendering(panel)
                grabImage(root).save(testOutputDir + "/" + data.shot)
            }
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            compare(displayGroups.groups.length, data.created === "" ? 2 : 3)
            if (data.created !== "")
                compare(group(2).groupName, data.created)
        }

        function test_rename_group_data() {
            return [
                { tag: "trailing blanks trimmed", typed: "Right  ", name: "Right" },
                { tag: "another group's name gets a suffix", typed: "default", name: "default_cpy" }
            ]
        }
        function test_rename_group(data) {
            config.groupsLocked = false
            var header = groupArea(1).header
            openMenu(header.groupMenu)
            compare(header.nameField.text, "Second")
            header.nameField.forceActiveFocus()
            header.nameField.selectAll()
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed[i])
            keyClick(Qt.Key_Return)
            compare(group(1).groupName, data.name)
            compare(header.nameField.text, data.name)
        }

        function test_rename_to_nothing_puts_name_back() {
            config.groupsLocked = false
            var header = groupArea(1).header
            openMenu(header.groupMenu)
            header.nameField.forceActiveFocus()
            header.nameField.selectAll()
            keyClick(Qt.Key_Backspace)
            compare(header.nameField.text, "")
            header.nameField.accepted()
            compare(group(1).groupName, "Second")
            compare(header.nameField.text, "Second")
        }

        function test_drag_rows_data() {
            return [
                // Onto its own group's header: the group's drop area takes it and leaves the group alone.
                { tag: "own group", group: 0, rowIndex: 0, target: "header0", first: [0, 1], second: [2, 3] },
                { tag: "reorder within the group", group: 0, rowIndex: 0, target: "row01", first: [1, 0],
                  second: [2, 3] },
                { tag: "onto another group", group: 0, rowIndex: 0, target: "header1", first: [1],
                  second: [2, 3, 0] },
                { tag: "up from the second group", group: 1, rowIndex: 1, target: "header0", first: [0, 1, 3],
                  second: [2] }
            ]
        }
        function test_drag_rows(data) {
            config.groupsLocked = false
            var targets = { header0: groupArea(0).header, header1: groupArea(1).header, row01: row(0, 1) }
            // Into the lower half of the row below, past its centre, where the shown order swaps.
            dragRow(row(data.group, data.rowIndex), targets[data.target],
                    data.target === "row01" ? 22 : undefined)
            var expect = function(list) { return list.map(function(c) { return serial(c) }) }
            tryVerify(function() { return serials(0).join(",") === expect(data.first).join(",") }, 2000,
                      "first group " + serials(0))
            compare(serials(1), expect(data.second))
        }

        // Only another group is shaded under a dragged row; releasing over its own group changes nothing.
        function test_dragged_row_shades_other_group() {
            config.groupsLocked = false
            var content = row(0, 0).content
            var from = content.mapToItem(root, content.width / 2, content.height / 2)
            var over = groupArea(1).header.mapToItem(root, 60, groupArea(1).header.height / 2)
            pressAndHold(row(0, 0), from)
            for (var i = 1; i <= 12; ++i)
                moveHeld(from.x, from.y + (over.y + 12 - from.y) * i / 12)
            tryCompare(groupArea(1), "foreignDrag", true)
            verify(!groupArea(0).foreignDrag)
            waitForRendering(panel)
            var image = grabImage(root)
            image.save(testOutputDir + "/groups-dragging.png")
            // The shading is drawn in the accent colour around the group (its top is under the dragged row).
            var edge = groupArea(1).mapToItem(root, 100, groupArea(1).height - 1)
            verify(Qt.colorEqual(image.pixel(edge.x, edge.y), "#ddea42"), "shaded edge " + image.pixel(edge.x, edge.y))
            for (i = 12; i >= 0; --i)
                moveHeld(from.x, from.y + (over.y + 12 - from.y) * i / 12)
            mouseRelease(root, from.x, from.y)
            verify(!row(0, 0).held)
            compare(serials(0), [serial(0), serial(1)])
            compare(serials(1), [serial(2), serial(3)])
        }

        function test_click_selects_open_cameras_only() {
            var selected = lumoraBackEnd.selectedCamera
            // In either lock state a click selects an open camera.
            mouseClick(row(0, 1).content)
            verify(selected.camera === cameras[1])
            tryCompare(row(0, 1).content.border, "width", 1)
            config.groupsLocked = false
            mouseClick(row(1, 0).content)
            verify(selected.camera === cameras[2])

            cameras[3].userDisable()
            tryVerify(function() { return !cameras[3].status.isOpenedOrOpening }, stateTimeout)
            mouseClick(row(1, 1).content)
            verify(selected.camera === cameras[2])
            cameras[3].userEnable()
        }

        function test_livestream_menu_sets_rate_and_resolution() {
            var controls = panel.controls
            openMenu(controls.livestreamMenu)
            var rate = findChild(controls.livestreamMenu, "frameRateSelector")
            compare(rate.currentText, String(config.thumbnailDisplayFrameRate))
            rate.currentIndex = rate.model.indexOf(10)
            compare(config.thumbnailDisplayFrameRate, 10)
            var selector = controls.resolutions.itemAt(0).selector
            compare(selector.currentValue, group(0).thumbnailDecimationFactor)
            selector.currentIndex = selector.indexOfValue(1)
            selector.activated(selector.currentIndex)
            compare(group(0).thumbnailDecimationFactor, 1)
            group(0).thumbnailDecimationFactor = 2
        }

        // Kept for a person: the panel locked, unlocked with a selection, and with a group menu open; the
        // cameras without streams, one closed.
        function test_screenshots() {
            cameras[3].userDisable()
            tryVerify(function() { return !cameras[3].status.isOpenedOrOpening }, stateTimeout)
            mouseClick(row(0, 1).content)
            var image = grabImage(root)
            image.save(testOutputDir + "/groups-locked.png")
            // The selected row's border is drawn in the accent colour.
            var border = row(0, 1).content.mapToItem(root, 20, 0)
            verify(Qt.colorEqual(image.pixel(border.x, border.y), "#ddea42"), "accent border " + image.pixel(border.x, border.y))

            config.groupsLocked = false
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-unlocked.png")

            var header = groupArea(1).header
            openMenu(header.groupMenu)
            var cams = findChild(header.groupMenu, "camerasMenu")
            openSubmenu(header.groupMenu, cams)
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-menu.png")
            cams.close()
            header.groupMenu.close()

            openMenu(panel.controls.livestreamMenu)
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-livestream-menu.png")
            panel.controls.livestreamMenu.close()
        }
    }
}
