import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// The small editing pop-up of a panel button: opens below the button that holds it, in the menus' frame.
Popup {
    id: popup

    y: parent ? parent.height : 0
    padding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    Material.elevation: 8

    background: Rectangle {
        radius: 3
        color: popup.Material.dialogColor
        border.color: "grey"
        border.width: 1
    }
}
