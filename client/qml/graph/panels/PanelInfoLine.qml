import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../../components"

// One line of a panel's information: a bold label and its value, wrapped to the panel's width.
Text {
    Layout.fillWidth: true
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    font.pixelSize: 13
    color: Style.textcolor
}
