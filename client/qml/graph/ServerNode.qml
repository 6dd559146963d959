import QtQuick 2.15
import LumoraPro 1.0

// A capture server: its address and alias, and whether the client is connected to it.
NodeBase {
    property var serverModel: null

    nodeType: GraphCommon.Server
    content: {
        if (!serverModel)
            return ""
        var alias = serverModel.info.serverAlias
        return serverModel.info.ip + (alias !== "" ? " [" + alias + "]" : "")
    }
    iconSource: serverModel && serverModel.status.isConnected
                ? "qrc:/resources/images/desktop_windows_white_36dp.svg"
                : "qrc:/resources/images/desktop_access_disabled_white_36dp.svg"
}
