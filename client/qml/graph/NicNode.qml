import QtQuick 2.15
import LumoraPro 1.0

// A network adapter of a server; it warns while its MTU or address does not suit the cameras behind it.
NodeBase {
    property var interfaceModel: null
    property var serverModel: null

    nodeType: GraphCommon.Nic
    content: interfaceModel ? interfaceModel.name : ""
    iconSource: "qrc:/resources/images/settings_ethernet_white_36dp.svg"
    iconSize: 16
    iconMargin: 3
    showAlert: interfaceModel !== null && (interfaceModel.hasMtuWarning || interfaceModel.hasIpWarning)
}
