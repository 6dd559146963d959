import QtQuick 2.15
import LumoraPro 1.0

// Two live thumbnails of one camera side by side: a selected one with a crosshair, and one of a recording
// camera with a grid, its GPU task's boxes and processing time; below them the playback player showing a
// status text.
Rectangle {
    width: 1000
    height: 500
    color: "#061c2e"

    CThumbnailPainterLive {
        objectName: "crosshairPainter"
        x: 10
        y: 10
        width: 482
        height: 302
        title: "21000101"
        overlayType: CThumbnailPainterLive.CROSSHAIR_REGULAR_OVERLAY
        overlayColor: "#00ff00"
        isSelected: true
    }

    CThumbnailPainterLive {
        objectName: "gridPainter"
        x: 508
        y: 10
        width: 482
        height: 302
        title: "21000101 (recording)"
        overlayType: CThumbnailPainterLive.GRID_4x4_OVERLAY
        overlayColor: "#ffa000"
        overlayWidth: 1
        isRecordingActive: true
        taskProcessingTime: 2500
    }

    CThumbnailPainterPlayBack {
        objectName: "player"
        x: 10
        y: 330
        width: 320
        height: 160
        isSelected: true
    }
}
