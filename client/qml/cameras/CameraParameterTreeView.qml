import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The selected camera's parameters by category. The levels are made again whenever the tree model is laid
// out anew or replaced, since its rows then stand for other parameter objects.
ScrollView {
    id: view

    property var treeModel: null
    property var cameraModel: null

    signal rightClicked(var paramModel)

    clip: true
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    function readChildCount() {
        // Through 0, so the levels are made again even when the count stays the same.
        rootLevel.childCount = 0
        rootLevel.childCount = treeModel ? treeModel.rowCount(treeModel.rootIndex()) : 0
    }

    onTreeModelChanged: readChildCount()
    Component.onCompleted: readChildCount()

    Connections {
        target: view.treeModel
        function onLayoutChanged() { view.readChildCount() }
    }

    CameraParameterTreeItemView {
        id: rootLevel
        objectName: "rootLevel"
        width: view.availableWidth
        model: view.treeModel
        cameraModel: view.cameraModel
        parentIndex: view.treeModel ? view.treeModel.rootIndex() : undefined
        onRightClicked: view.rightClicked(paramModel)
    }
}
