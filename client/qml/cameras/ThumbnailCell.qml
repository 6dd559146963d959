import QtQuick 2.15
import LumoraPro 1.0
import QtQml 2.15 // after QtQuick: its Binding has restoreMode

// One camera's live thumbnail in its grid cell, with the mouse: select, pan, rectangles, wheel zoom and the
// context menu on the painter; while the groups are unlocked, a long press picks the cell up to drag it.
Item {
    id: cell

    property var grid: null
    property var camera: null
    property int cameraIndex: -1
    // The grid position the cell is shown in (differs from cameraIndex while another cell is dragged).
    property int slot: cameraIndex
    property bool held: false
    readonly property bool cameraOpen: camera ? camera.status.isOpen : false
    property alias painter: painter
    property alias mouseArea: painterMouse
    property alias dragArea: dragArea

    function selectCamera() {
        if (camera && camera.status.isOpen)
            lumoraBackEnd.selectedCamera.camera = camera
    }

    x: (slot % grid.columns) * grid.cellWidth
    y: Math.floor(slot / grid.columns) * grid.cellHeight
    width: grid.cellWidth
    height: grid.cellHeight
    z: held ? 10 : 0

    // The full-screened camera streams at full resolution, the others at their group's.
    Binding {
        target: cell.camera
        when: !!cell.camera
        property: "thumbnailDecimationFactor"
        value: cell.grid.fullScreenedCam === cell.camera ? 0
                                                        : (cell.grid.displayGroup ? cell.grid.displayGroup.thumbnailDecimationFactor : 2)
        restoreMode: Binding.RestoreNone
    }

    Component.onCompleted: lumoraBackEnd.registerThumbnailPainterLive(painter, camera)
    Component.onDestruction: {
        if (camera)
            lumoraBackEnd.unregisterThumbnailPainterLive(painter, camera)
    }

    Item {
        id: holder
        objectName: "thumbnailHolder"
        width: cell.width - 10
        height: cell.height - 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter

        Drag.active: cell.held
        Drag.source: cell
        Drag.keys: ["displayDrag"]
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2

        states: State {
            when: cell.held
            ParentChange { target: holder; parent: cell.parent }
            AnchorChanges {
                target: holder
                anchors.horizontalCenter: undefined
                anchors.verticalCenter: undefined
            }
        }

        CThumbnailPainterLive {
            id: painter
            objectName: "livePainter"
            anchors.fill: parent
            opacity: cell.held ? 0.7 : 1
            cameraSerial: cell.camera ? cell.camera.info.serialNumber : ""
            title: cell.camera ? cell.camera.info.screenName : ""
            taskProcessingTime: cell.camera ? cell.camera.taskProcessingTime : -1
            isRecordingActive: cell.camera ? cell.camera.status.isRecordingActive : false
            isSelected: cell.camera ? cell.camera.isSelected : false
            overlayType: cell.grid.imageOverlay
            selectionType: cell.grid.selectionRegionType
            showFalseColor: cell.grid.showFalseColor
            falseColorFill: cell.grid.falseColor
            falseColorThreshold: cell.grid.falseColorThreshold
            overlayColor: cell.grid.overlayColor
            overlayWidth: cell.grid.overlayWidth
        }

        // Left button while the groups are unlocked: hold 200 ms to pick the cell up, release to drop it.
        MouseArea {
            id: dragArea
            objectName: "dragArea"
            anchors.fill: parent
            enabled: cell.grid.rearrangeMode && !cell.grid.fullScreenedCam
            acceptedButtons: Qt.LeftButton
            pressAndHoldInterval: 200
            drag.target: cell.held ? holder : undefined
            onPressAndHold: {
                cell.held = true
                cell.grid.beginDrag(cell.cameraIndex)
            }
            onReleased: {
                if (cell.held) {
                    cell.held = false
                    cell.grid.endDrag()
                } else {
                    cell.selectCamera()
                }
            }
            onCanceled: {
                if (cell.held) {
                    cell.held = false
                    cell.grid.endDrag()
                }
            }
        }

        MouseArea {
            id: painterMouse
            objectName: "painterMouseArea"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: cell.grid.rearrangeMode ? (Qt.RightButton | Qt.MiddleButton)
                                                     : (Qt.LeftButton | Qt.MiddleButton | Qt.RightButton)
            cursorShape: cell.grid.panMode || cell.grid.rearrangeMode ? Qt.OpenHandCursor : Qt.CrossCursor

            onExited: painter.cursorPoint.invalidate()
            onPositionChanged: {
                painter.cursorPoint.x = mouse.x
                painter.cursorPoint.y = mouse.y
                if (painter.validPanFrom())
                    painter.setPanTo(mouse.x, mouse.y)
                if (painter.validSelectionRegionStart())
                    painter.setSelectionRegionEnd(mouse.x, mouse.y)
            }
            onPressed: {
                cell.grid.contextMenu.close()
                if (mouse.button === Qt.LeftButton) {
                    if (cell.grid.panMode)
                        painter.setPanFrom(mouse.x, mouse.y)
                    else if (painter.selectionType !== CThumbnailPainterLive.NO_REGION)
                        painter.setSelectionRegionStart(mouse.x, mouse.y)
                } else if (mouse.button === Qt.MiddleButton) {
                    painter.setPanFrom(mouse.x, mouse.y)
                }
            }
            onReleased: {
                if (mouse.button === Qt.LeftButton) {
                    if (painter.validSelectionRegion()) {
                        switch (painter.selectionType) {
                        case CThumbnailPainterLive.ZOOM_REGION:
                            painter.setZoomRegionToSelected()
                            break
                        case CThumbnailPainterLive.AUTO_ALGORITHM_REGION:
                            painter.setAutoAlgorithmRegionToSelected()
                            break
                        case CThumbnailPainterLive.TOOL_REGION:
                            painter.addToolRegionSelectionToList()
                            break
                        }
                    } else {
                        cell.selectCamera()
                    }
                    painter.invalidateSelectionRegion()
                    painter.invalidatePan()
                } else if (mouse.button === Qt.MiddleButton) {
                    painter.invalidatePan()
                }
            }
            onClicked: {
                if (mouse.button === Qt.RightButton)
                    cell.grid.openContextMenu(cell, mouse)
            }
            onWheel: {
                if (!cell.grid.scrollMode) {
                    wheel.accepted = false
                    return
                }
                if (wheel.angleDelta.y > 0)
                    painter.zoomIn()
                else
                    painter.zoomOut()
            }
        }
    }
}
