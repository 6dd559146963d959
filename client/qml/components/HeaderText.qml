import QtQuick 2.15

Text {
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.bold: true
    font.pixelSize: 14
    color: Style.textcolor
    elide: Text.ElideRight
}
