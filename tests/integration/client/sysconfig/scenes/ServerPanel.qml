import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml/graph/panels"
import "qrc:/qml/components"

// The server panel as the system graph's side bar shows it (400 wide), for the server `testServer`.
Rectangle {
    width: 640
    height: 720
    color: Style.mainbg

    Flickable {
        width: 400
        height: parent.height
        contentHeight: panel.implicitHeight
        clip: true

        ServerContextMenu {
            id: panel
            objectName: "serverPanel"
            width: 400
            serverModel: testServer
        }
    }
}
