import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml/graph/panels"

// What the server panel tests look at: the panel at the side bar's width for the test's server, over the
// page's background, with room beside it for its menus.
Item {
    id: root

    property alias panel: panel

    width: 1100
    height: 760

    Rectangle {
        anchors.fill: parent
        color: "#061c2e"
    }

    Rectangle {
        x: 10
        y: 10
        width: 400
        height: 740
        color: "#0b2a42"
        radius: 3

        ServerContextMenu {
            id: panel
            x: 8
            y: 8
            width: 384
            serverModel: testServer
        }
    }
}
