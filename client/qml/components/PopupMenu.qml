import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// The menu every view uses: opens below its parent, grows in and shrinks out, and scrolls (the style's
// list does) when it is taller than the window.
Menu {
    id: menu

    y: parent ? parent.height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    topPadding: 8
    bottomPadding: 8
    Material.elevation: 8

    enter: Transition {
        NumberAnimation { property: "scale"; from: 0.9; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; easing.type: Easing.OutCubic; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "scale"; from: 1.0; to: 0.9; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        radius: 3
        color: menu.Material.dialogColor
        border.color: "grey"
        border.width: 1
    }
}
