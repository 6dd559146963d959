import QtQuick 2.15

// A row of bold column titles; the widths come from cellWidths or split the row evenly.
Item {
    id: root

    property var titles: []
    property var cellWidths: []
    property int cellHeight: 20

    function widthOf(index) {
        if (cellWidths && index < cellWidths.length)
            return cellWidths[index]
        return titles.length > 0 ? Math.floor(root.width / titles.length) : 0
    }

    implicitWidth: cellWidths && cellWidths.length > 0
                   ? cellWidths.reduce(function (sum, w) { return sum + w }, 0) : titles.length * 125
    implicitHeight: cellHeight

    Row {
        Repeater {
            model: root.titles
            StatusTableBaseCell {
                cellWidth: root.widthOf(index)
                cellHeight: root.cellHeight
                StatusTableText {
                    text: modelData
                    font.bold: true
                }
            }
        }
    }
}
