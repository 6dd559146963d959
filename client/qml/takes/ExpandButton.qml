import QtQuick 2.15
import QtQuick.Controls 2.15

// The arrow that opens and closes a header: up while open, down while closed.
ToolButton {
    id: root

    property bool open: false

    icon.source: "qrc:/resources/images/expand_more_white_36dp.svg"
    rotation: open ? 180 : 0
}
