import QtQuick 2.15
import "qrc:/qml/graph"

// The Graph page alone, as the main window shows it.
GraphView {
    width: 1280
    height: 720
}
