import QtQuick 2.15
import "../components"

// One row of a status table: a 25-wide cell with the row's 15-pixel severity square, then text cells of the
// given widths (widths[0] is the square's cell).
Row {
    id: tableRow

    property int severityLevel: 3 // not available: no colour
    property var texts: []
    property var widths: []
    property bool bold: false

    height: 25

    StatusTableBaseCell {
        cellWidth: tableRow.widths.length > 0 ? tableRow.widths[0] : 25
        cellHeight: tableRow.height
        StatusIndicatorSquare {
            objectName: "rowSquare"
            anchors.centerIn: parent
            width: 15
            height: 15
            severityLevel: tableRow.severityLevel
        }
    }
    Repeater {
        model: tableRow.texts
        StatusTableBaseCell {
            cellWidth: index + 1 < tableRow.widths.length ? tableRow.widths[index + 1] : 80
            cellHeight: tableRow.height
            StatusTableText {
                text: modelData
                font.bold: tableRow.bold
            }
        }
    }
}
