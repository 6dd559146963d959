import QtQuick 2.15

Text {
    anchors.fill: parent
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 12
    color: Style.textcolor
    elide: Text.ElideRight
}
