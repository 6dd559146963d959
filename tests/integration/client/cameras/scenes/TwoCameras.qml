import QtQuick 2.15
import LumoraPro 1.0

// The live thumbnails of two cameras side by side, each drawn unscaled: 480 x 300 images in 482 x 302 items.
Rectangle {
    width: 1000
    height: 322
    color: "#061c2e"

    CThumbnailPainterLive {
        objectName: "first"
        x: 10
        y: 10
        width: 482
        height: 302
    }

    CThumbnailPainterLive {
        objectName: "second"
        x: 508
        y: 10
        width: 482
        height: 302
    }
}
