import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One item of the status tree: a title row with a "-"/"+" button that folds the children, and the children
// below it, indented. The title's band spans the tree's width without counting towards the item's width.
Column {
    id: treeItem

    property string title: ""
    property bool expanded: true
    // The width of the title band: the tree's visible width (the tree clips what runs past its edge).
    property real bandWidth: width
    default property alias children_: body.data

    Item {
        width: titleRow.implicitWidth
        height: 25

        Rectangle {
            width: treeItem.bandWidth
            height: parent.height
            color: Style.lowOpacity
        }

        Row {
            id: titleRow
            height: parent.height

            Button {
                objectName: "foldButton"
                width: 25
                height: 25
                padding: 0
                topInset: 0
                bottomInset: 0
                flat: true
                text: treeItem.expanded ? "-" : "+"
                onClicked: treeItem.expanded = !treeItem.expanded
            }
            Text {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 4
                text: treeItem.title
                font.bold: true
                font.pixelSize: 13
                color: Style.textcolor
            }
        }
    }

    Column {
        id: body
        x: 25
        visible: treeItem.expanded
        height: visible ? implicitHeight : 0
    }
}
