import QtQuick 2.15

// One cell of a status table.
Rectangle {
    property int cellWidth: 125
    property int cellHeight: 20

    width: cellWidth
    height: cellHeight
    color: "transparent"
    border.width: 1
    border.color: Style.highOpacity
}
