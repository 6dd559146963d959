import QtQuick 2.15
import LumoraGraph 1.0

// A view of 800 x 600 at the window's origin with an empty graph, for the tests.
Item {
    id: scene
    property alias view: view
    property alias graph: graph
    width: 800
    height: 600

    GraphView {
        id: view
        anchors.fill: parent
        graph: Graph {
            id: graph
        }
    }

    // Graph coordinates to the scene's (the test window's) coordinates.
    function toScene(graphX, graphY) {
        return view.mapFromGraph(Qt.point(graphX, graphY))
    }
    function centreOf(item) {
        return item.mapToItem(scene, item.width / 2, item.height / 2)
    }
}
