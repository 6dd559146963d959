import QtQuick 2.15
import "qrc:/qml/graph/dataflow"

// The Data flow page alone, as the Graph tab shows it.
DataGraphView {
    width: 1280
    height: 720
}
