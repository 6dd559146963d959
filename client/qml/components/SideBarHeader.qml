import QtQuick 2.15

// The title bar of a side panel.
Rectangle {
    property alias text: title.text

    implicitWidth: 200
    height: 40
    color: Style.highOpacity

    HeaderText {
        id: title
        anchors.fill: parent
        anchors.leftMargin: Style.standardMargin
        anchors.rightMargin: Style.standardMargin
    }
}
