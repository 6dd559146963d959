import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import "../components"

// A player mode's button: highlighted while its mode is chosen, with dark text on the accent colour, on
// which the style's white is hard to read.
Button {
    id: button

    contentItem: Text {
        text: button.text
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: !button.enabled ? button.Material.hintTextColor
                               : button.highlighted ? Style.mainbg : Style.textcolor
    }
}
