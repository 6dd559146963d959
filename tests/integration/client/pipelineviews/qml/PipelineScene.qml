import QtQuick 2.15
import "qrc:/qml/components"
import "qrc:/qml/graph/dataflow"

// The Data flow page as the Graph tab shows it, with the pipeline's part, menus and panels reached through
// it. A second page, made on request, is read while the feature is off.
Item {
    id: root

    property alias view: view
    readonly property var graph: view.graph
    readonly property var graphView: view.graphView
    readonly property var pipelinePart: view.graph.pipeline
    readonly property var edgeMenu: view.edgeMenu
    readonly property var selectedNodes: view.sidebar.selectedNodeList
    readonly property var addTaskMenu: view.sidebar.addTaskMenu
    property alias featureOffPage: featureOffPage

    function toggleAddTaskMenu() { view.sidebar.toggleAddTaskMenu() }

    width: 1280
    height: 800

    // The main window's background, which the page leaves showing.
    Rectangle {
        anchors.fill: parent
        color: Style.mainbg
    }

    DataGraphView {
        id: view
        anchors.fill: parent
    }

    Loader {
        id: featureOffPage
        anchors.fill: parent
        active: false
        visible: active
        sourceComponent: DataGraphView {}
    }
}
