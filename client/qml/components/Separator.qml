import QtQuick 2.15
import QtQuick.Layouts 1.15

Rectangle {
    width: parent ? parent.width : 0
    height: 1
    Layout.fillWidth: true
    color: Style.accentHighOpacity
}
