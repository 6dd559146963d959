import QtQuick 2.15
import LumoraGraph 1.0 as Qan
import "../components"

// A group of the data-flow graph: its nodes in one column, 30 pixels in from its left and top edges and
// 30 pixels apart; 110 high while empty.
Qan.DefaultGroup {
    property int nodeType: -1

    kind: nodeType
    width: 180
    height: 110
    minimumWidth: 160
    minimumHeight: 110
    margin: 30
    spacing: 30
    emptyHeight: 110
    warningColor: Style.warningColor
    borderColor: selected ? Style.mainaccent : "#90a4ae"
}
