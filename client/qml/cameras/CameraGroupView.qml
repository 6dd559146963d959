import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../components"

// The display groups with their camera rows. While unlocked, a row held for 200 ms can be dragged: within
// its group it reorders the group, onto another group it moves the camera there. A plain click selects an
// open camera.
Item {
    id: view

    property bool locked: true
    property var displayGroups: lumoraBackEnd.serverlist.displayGroups
    property var selectedCamera: lumoraBackEnd.selectedCamera
    property alias listView: groupList
    // A held row is being dragged: the list must not take the pointer for flicking meanwhile.
    property bool rowHeld: false

    readonly property int rowHeight: 30
    readonly property int rowSpacing: 4

    // Model changes made by a drag wait until the drag's own handlers have returned: they remove and make
    // row delegates, the dragged one among them. Run in the order asked.
    property var pendingActions: []

    function defer(action) {
        pendingActions.push(action)
        deferTimer.restart()
    }

    Timer {
        id: deferTimer
        interval: 0
        onTriggered: {
            var actions = view.pendingActions
            view.pendingActions = []
            for (var i = 0; i < actions.length; ++i)
                actions[i]()
        }
    }

    ListView {
        id: groupList
        objectName: "groupList"
        anchors.fill: parent
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        interactive: !view.rowHeld
        model: view.displayGroups.groups
        ScrollBar.vertical: ScrollBar {}

        delegate: DropArea {
            id: groupArea
            objectName: "groupArea"

            readonly property var group: itemData
            readonly property bool foreignDrag: containsDrag && drag.source !== null && drag.source.group !== group
            property alias header: header
            property alias rows: rows

            width: ListView.view.width
            height: column.height
            keys: ["groupDrag"]

            // A row of this group dropped on its own group (its header, or the gaps) changes nothing.
            onDropped: {
                if (drop.source && drop.source.group !== group) {
                    var target = group
                    var camera = drop.source.camera
                    view.defer(function() { view.displayGroups.addToGroup(target, camera) })
                }
            }

            Rectangle {
                anchors.fill: parent
                color: groupArea.foreignDrag ? Style.accentHighOpacity : "transparent"
                border.width: groupArea.foreignDrag ? 1 : 0
                border.color: Style.mainaccent
            }

            Column {
                id: column
                width: parent.width

                GroupHeaderRow {
                    id: header
                    width: parent.width
                    height: 35
                    groupModel: groupArea.group
                    locked: view.locked
                }

                Item {
                    id: rowsBox
                    objectName: "cameraRows"

                    // The model rows in the order shown; differs from the model only while a row is dragged.
                    property var visualOrder: []

                    function resetOrder() {
                        var order = []
                        for (var i = 0; i < rows.count; ++i)
                            order.push(i)
                        visualOrder = order
                    }
                    function visualIndexOf(modelIndex) {
                        var at = visualOrder.indexOf(modelIndex)
                        return at < 0 ? modelIndex : at
                    }
                    // Shows the row `moved` where the row `target` is now.
                    function moveVisual(moved, target) {
                        var order = visualOrder.slice()
                        var to = order.indexOf(target)
                        order.splice(order.indexOf(moved), 1)
                        order.splice(to, 0, moved)
                        visualOrder = order
                    }

                    width: parent.width
                    visible: header.expanded
                    height: visible && rows.count > 0 ? rows.count * (view.rowHeight + view.rowSpacing) + view.rowSpacing
                                                      : 0

                    Repeater {
                        id: rows
                        // A removed group's delegate outlives its group by a moment: no rows then.
                        model: groupArea.group ? groupArea.group.cameras : []
                        onCountChanged: rowsBox.resetOrder()

                        delegate: Item {
                            id: slot

                            readonly property var camera: itemData
                            readonly property var group: groupArea.group
                            readonly property int modelIndex: index
                            readonly property int visualIndex: rowsBox.visualIndexOf(index)
                            property bool held: false
                            property alias content: content

                            onHeldChanged: view.rowHeld = held

                            // The move uses the indices from before the drag ends; the drop comes after it. The
                            // deferred action holds what it needs itself, since this row may be gone by then.
                            function finishDrag() {
                                var targetGroup = group
                                var box = rowsBox
                                var from = modelIndex
                                var to = visualIndex
                                view.defer(function() {
                                    targetGroup.move(from, to)
                                    box.resetOrder()
                                })
                                content.Drag.drop()
                                held = false
                            }

                            width: rowsBox.width
                            height: view.rowHeight
                            y: view.rowSpacing + visualIndex * (view.rowHeight + view.rowSpacing)

                            // Rows of the same group only: they share the group's name as a key.
                            DropArea {
                                anchors.fill: parent
                                keys: slot.group ? [slot.group.groupName] : []
                                onEntered: {
                                    if (drag.source !== slot && drag.source.group === slot.group)
                                        rowsBox.moveVisual(drag.source.modelIndex, slot.modelIndex)
                                }
                            }

                            Rectangle {
                                id: content
                                objectName: "cameraRow"

                                width: slot.width
                                height: slot.height
                                color: slot.held ? Style.controlsBg : Style.lowOpacity
                                border.width: slot.camera && slot.camera.isSelected ? 1 : 0
                                border.color: Style.mainaccent

                                Drag.active: slot.held
                                Drag.source: slot
                                Drag.keys: slot.group ? ["groupDrag", slot.group.groupName] : ["groupDrag"]
                                Drag.hotSpot.x: width / 2
                                Drag.hotSpot.y: height / 2

                                // Below the row's own buttons, which take their clicks first.
                                MouseArea {
                                    id: pressArea
                                    objectName: "rowPressArea"
                                    anchors.fill: parent
                                    pressAndHoldInterval: 200
                                    drag.target: slot.held ? content : null
                                    drag.axis: Drag.YAxis
                                    onPressAndHold: {
                                        if (!view.locked)
                                            slot.held = true
                                    }
                                    onReleased: {
                                        if (slot.held && drag.active) {
                                            slot.finishDrag()
                                            return
                                        }
                                        slot.held = false
                                        // A press that wandered off the row is no click.
                                        if (pressArea.contains(Qt.point(mouse.x, mouse.y)) && slot.camera.status.isOpen)
                                            view.selectedCamera.camera = slot.camera
                                    }
                                    onCanceled: slot.held = false
                                }

                                CameraInfoRow {
                                    objectName: "infoRow"
                                    anchors.fill: parent
                                    anchors.margins: 1
                                    cameraModel: slot.camera
                                }

                                states: State {
                                    when: slot.held
                                    ParentChange { target: content; parent: dragLayer }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Dragged rows are lifted here, above every group, so that they can reach any group's drop area.
    Item {
        id: dragLayer
        anchors.fill: parent
    }
}
