import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The health of every server as a tree of tables, one branch per server in list order. Scrolls vertically;
// the scroll bars show whenever the content does not fit.
Flickable {
    id: tree

    // The server list's model: each row's item is a server.
    property var servers: lumoraBackEnd.serverlist ? lumoraBackEnd.serverlist.servers : null

    clip: true
    contentWidth: column.implicitWidth
    contentHeight: column.implicitHeight
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ScrollBar {
        policy: tree.contentHeight > tree.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }
    ScrollBar.horizontal: ScrollBar {
        policy: tree.contentWidth > tree.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    Column {
        id: column
        spacing: 4

        Repeater {
            model: tree.servers
            ServerStatusItem {
                objectName: "serverItem"
                server: itemData
                bandWidth: tree.width
            }
        }
    }
}
