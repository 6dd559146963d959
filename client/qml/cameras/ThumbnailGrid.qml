import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import LumoraPro 1.0
import "../components"
import "../components/js"

// The live thumbnails of one display group in a grid as near square as the area allows, or one camera
// alone at full resolution. Cells can be rearranged by dragging while the groups are unlocked, and the
// whole grid can move to a window of its own.
Item {
    id: gridRoot

    property int imageOverlay: CThumbnailPainterLive.NO_OVERLAY
    property bool windowDetached: false
    property bool panMode: false
    property bool scrollMode: true
    property int selectionRegionType: CThumbnailPainterLive.NO_REGION
    property var displayGroup: null
    property var fullScreenedCam: null
    property color falseColor: "red"
    property bool showFalseColor: false
    property int falseColorThreshold: 255
    property color overlayColor: "white"
    property int overlayWidth: 3
    property bool rearrangeMode: false

    signal zoomFullSelected()
    signal zoomInSelected()
    signal zoomOutSelected()
    signal cancelSelection()

    // Layout: as many rows as keep the cells near the grid's aspect, then as many columns as the cameras
    // need.
    readonly property int cameraCount: cellRepeater.count
    readonly property real aspect: cellArea.height > 0 ? cellArea.width / cellArea.height : 1
    readonly property int rows: Math.max(1, Math.ceil(Math.sqrt(cameraCount / aspect)))
    readonly property int columns: Math.max(1, Math.ceil(cameraCount / rows))
    readonly property real cellWidth: cellArea.width / columns
    readonly property real cellHeight: cellArea.height / rows

    // While a cell is dragged: its camera's index and the slot it would drop into (-1 when none).
    property int dragFrom: -1
    property int dragTo: -1

    property alias detachedWindow: detachedWindow
    property alias contextMenu: contextMenu
    property alias cells: cellRepeater

    // Where the cell of the camera at `index` is shown: the dragged camera in the slot it would drop into,
    // the cameras between shifted by one toward the slot it left.
    function slotOf(index) {
        if (dragFrom < 0 || dragTo < 0)
            return index
        if (index === dragFrom)
            return dragTo
        if (dragFrom < dragTo && index > dragFrom && index <= dragTo)
            return index - 1
        if (dragFrom > dragTo && index >= dragTo && index < dragFrom)
            return index + 1
        return index
    }

    function beginDrag(index) {
        dragFrom = index
        dragTo = index
    }

    function endDrag() {
        var from = dragFrom
        var to = dragTo
        dragFrom = -1
        dragTo = -1
        // Moving the camera rebuilds the dragged cell, whose handler is still running here.
        if (displayGroup && from >= 0 && to >= 0 && from !== to)
            Qt.callLater(function () { if (gridRoot.displayGroup) gridRoot.displayGroup.move(from, to) })
    }

    function cellAt(index) {
        return cellRepeater.itemAt(index)
    }

    function forEachPainter(action) {
        for (var i = 0; i < cellRepeater.count; ++i) {
            var cell = cellRepeater.itemAt(i)
            if (cell)
                action(cell.painter)
        }
    }

    function forSelectedPainter(action) {
        forEachPainter(function (painter) {
            if (painter.isSelected)
                action(painter)
        })
    }

    function openContextMenu(cell, mouse) {
        contextMenu.camera = cell.camera
        contextMenu.painter = cell.painter
        contextMenu.parent = cell.mouseArea
        contextMenu.open()
        // Kept inside the grid, or the detached window the grid is in.
        CommonUtil.keepPopupMenuWithinBoundaries(contextMenu, {
            contentItem: cellArea, width: cellArea.width, height: cellArea.height }, mouse)
    }

    onZoomFullSelected: forSelectedPainter(function (painter) { painter.clearZoomRegion() })
    onZoomInSelected: forSelectedPainter(function (painter) { painter.zoomIn() })
    onZoomOutSelected: forSelectedPainter(function (painter) { painter.zoomOut() })
    onPanModeChanged: {
        if (!panMode)
            forEachPainter(function (painter) { painter.invalidatePan() })
    }
    onVisibleChanged: fullScreenedCam = null

    Connections {
        target: gridRoot.fullScreenedCam
        ignoreUnknownSignals: true
        function onCameraClosed() { gridRoot.fullScreenedCam = null }
    }

    // The cells: in the grid, or in the detached window while there is one.
    Item {
        id: cellArea
        objectName: "cellArea"
        parent: gridRoot.windowDetached ? detachedWindow.contentItem : gridRoot
        anchors.fill: parent

        Repeater {
            objectName: "dropSlots"
            model: gridRoot.rearrangeMode && !gridRoot.fullScreenedCam ? gridRoot.cameraCount : 0
            delegate: DropArea {
                x: (index % gridRoot.columns) * gridRoot.cellWidth + 10
                y: Math.floor(index / gridRoot.columns) * gridRoot.cellHeight + 10
                width: gridRoot.cellWidth - 20
                height: gridRoot.cellHeight - 20
                keys: ["displayDrag"]
                onEntered: {
                    if (gridRoot.dragFrom >= 0)
                        gridRoot.dragTo = index
                }
            }
        }

        Repeater {
            id: cellRepeater
            objectName: "cellRepeater"
            model: gridRoot.fullScreenedCam ? [gridRoot.fullScreenedCam]
                                        : (gridRoot.displayGroup ? gridRoot.displayGroup.cameras : 0)
            delegate: ThumbnailCell {
                grid: gridRoot
                camera: model.itemData !== undefined ? model.itemData : model.modelData
                cameraIndex: index
                slot: gridRoot.slotOf(index)
            }
        }
    }

    Window {
        id: detachedWindow
        objectName: "detachedWindow"
        width: 640
        height: 480
        title: gridRoot.displayGroup ? gridRoot.displayGroup.groupName : ""
        color: Style.mainbg
        visible: gridRoot.windowDetached
        onClosing: gridRoot.windowDetached = false
    }

    ThumbnailContextMenu {
        id: contextMenu
        grid: gridRoot
    }
}
