import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The rows below one index of the parameter tree, each with its arrow and, for a row with children, the
// level below it. A level is made only for rows that have children, and at once, so the tree is complete
// when it is shown.
Column {
    id: level

    property var model: null
    property var cameraModel: null
    property var parentIndex
    property int childCount: 0
    property int leftPadding: 5
    property int childLeftPadding: 20
    property int itemHeight: 40
    property int verticalSpacing: 0

    signal rightClicked(var paramModel)

    spacing: verticalSpacing

    Repeater {
        model: level.childCount

        Column {
            id: entry

            readonly property var rowIndex: level.model.index(index, 0, level.parentIndex)
            readonly property var parameter: level.model.data(rowIndex)
            readonly property int rowChildCount: level.model.rowCount(rowIndex)
            property bool expanded: true

            width: level.width

            Item {
                width: entry.width
                height: level.itemHeight

                Text {
                    id: arrow
                    objectName: "arrow"
                    x: level.leftPadding
                    width: 16
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.rowChildCount > 0
                    text: entry.expanded ? "\u25BE" : "\u25B8"
                    color: Style.textcolor
                    font.pixelSize: 16

                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        onClicked: entry.expanded = !entry.expanded
                    }
                }

                CameraParameter {
                    x: level.leftPadding + arrow.width
                    width: parent.width - x
                    height: parent.height
                    paramModel: entry.parameter
                    cameraModel: level.cameraModel
                    enablePin: true
                    onRightClicked: level.rightClicked(paramModel)
                }
            }

            Loader {
                id: children
                active: entry.rowChildCount > 0
                asynchronous: false
                visible: entry.expanded
                width: entry.width
                onLoaded: item.rightClicked.connect(level.rightClicked)
                Component.onCompleted: {
                    if (active) {
                        setSource("CameraParameterTreeItemView.qml", {
                                      "model": level.model,
                                      "cameraModel": Qt.binding(function() { return level.cameraModel }),
                                      "parentIndex": entry.rowIndex,
                                      "childCount": entry.rowChildCount,
                                      "leftPadding": level.childLeftPadding,
                                      "childLeftPadding": level.childLeftPadding,
                                      "itemHeight": level.itemHeight,
                                      "verticalSpacing": level.verticalSpacing,
                                      "width": Qt.binding(function() { return children.width })
                                  })
                    }
                }
            }
        }
    }
}
