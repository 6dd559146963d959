import QtQuick 2.15
import LumoraGraph 1.0

// A miniature of the whole graph with the visible part framed; a click centres the view there. It draws
// only while it is visible.
Rectangle {
    id: preview
    property GraphView view: null
    // The graph has no signal for its extent; the preview looks again while it is shown.
    property rect content: Qt.rect(0, 0, 1, 1)
    readonly property real scaleFactor: Math.min(width / Math.max(content.width, 1),
                                                 height / Math.max(content.height, 1))
    width: 200
    height: 130
    color: "#c0263238"
    border.color: "#90a4ae"
    clip: true

    function refresh() {
        if (view && view.graph) {
            var r = view.graph.contentRect()
            content = r.width > 0 && r.height > 0 ? r : Qt.rect(0, 0, 1, 1)
        }
    }
    Timer {
        interval: 500
        repeat: true
        triggeredOnStart: true
        running: preview.visible
        onTriggered: preview.refresh()
    }

    ShaderEffectSource {
        id: miniature
        width: preview.content.width * preview.scaleFactor
        height: preview.content.height * preview.scaleFactor
        sourceItem: preview.visible && preview.view ? preview.view.graph : null
        sourceRect: preview.content
        live: preview.visible
        hideSource: false
    }
    Rectangle {
        readonly property point topLeft: preview.view ? preview.view.mapToGraph(Qt.point(0, 0)) : Qt.point(0, 0)
        x: (topLeft.x - preview.content.x) * preview.scaleFactor
        y: (topLeft.y - preview.content.y) * preview.scaleFactor
        width: preview.view ? preview.view.width / preview.view.zoom * preview.scaleFactor : 0
        height: preview.view ? preview.view.height / preview.view.zoom * preview.scaleFactor : 0
        color: "transparent"
        border.color: "#03a9f4"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (!preview.view || !preview.view.graph)
                return
            var target = Qt.point(preview.content.x + mouse.x / preview.scaleFactor,
                                  preview.content.y + mouse.y / preview.scaleFactor)
            var g = preview.view.graph
            g.x = preview.view.width / 2 - target.x * preview.view.zoom
            g.y = preview.view.height / 2 - target.y * preview.view.zoom
        }
    }
}
