import QtQuick 2.15

Text {
    font.pixelSize: 14
    color: Style.textcolor
}
