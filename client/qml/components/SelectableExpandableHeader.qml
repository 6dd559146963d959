import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A clickable section header: bold title, an optional expand arrow, an accent border while selected.
Rectangle {
    id: root

    property string title
    property bool expandable: false
    property bool expandPanel: false
    property bool selected: false
    property bool headerEnabled: true
    property string tooltip

    signal clicked()

    implicitHeight: Style.standardRowHeight
    implicitWidth: 200
    color: Style.lowOpacity
    border.color: Style.mainaccent
    border.width: selected ? 2 : 0

    onExpandableChanged: {
        if (!expandable)
            expandPanel = false
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.standardMargin
        anchors.rightMargin: Style.standardMargin

        Text {
            text: root.title
            font.bold: true
            font.pixelSize: 14
            color: Style.textcolor
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Text {
            visible: root.expandable
            text: root.expandPanel ? "\u25B4" : "\u25BE"
            color: Style.textcolor
            font.pixelSize: 14
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (root.expandable)
                root.expandPanel = !root.expandPanel
            if (root.headerEnabled)
                root.clicked()
        }
    }

    ToolTip.visible: area.containsMouse && tooltip !== ""
    ToolTip.text: tooltip
}
