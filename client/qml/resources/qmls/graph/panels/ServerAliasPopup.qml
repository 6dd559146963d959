import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../building_blocks"

// Edits the name the operator gives a server; Enter takes it (an empty text clears the alias).
PanelPopup {
    id: popup

    property var serverModel: null
    property alias field: field

    onAboutToShow: {
        field.text = serverModel ? serverModel.info.serverAlias : ""
        field.forceActiveFocus()
        field.selectAll()
    }

    TextField {
        id: field
        objectName: "serverAliasField"
        implicitWidth: 240
        placeholderText: "Server alias"
        selectByMouse: true
        onAccepted: {
            popup.serverModel.userSetServerAlias(text)
            popup.close()
        }
    }
}
