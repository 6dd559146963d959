import QtQuick 2.15
import "qrc:/qml/graph"

// The system page alone, as the main window shows it.
SystemGraphView {
    width: 1280
    height: 720
}
