import QtQuick 2.15

// What the panel tests look at: one panel at the side bar's width over the page's background.
Item {
    id: root

    default property alias content: frame.data

    width: 900
    height: 640

    Rectangle {
        anchors.fill: parent
        color: "#061c2e"
    }
    Rectangle {
        id: frame
        x: 10
        y: 10
        width: 400
        height: 420
        color: "#0b2a42"
        radius: 3
    }
}
