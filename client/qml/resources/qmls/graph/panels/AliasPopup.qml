import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../building_blocks"

// Edits the `alias` of a GPU or a GPU task; the alias only labels the node, so any text is accepted.
PanelPopup {
    id: popup

    // The GPU or task renamed; owned by its server.
    property var target: null
    property string placeholder: ""
    property alias field: field

    onAboutToShow: {
        field.text = target ? target.alias : ""
        field.forceActiveFocus()
        field.selectAll()
    }

    TextField {
        id: field
        objectName: "aliasField"
        implicitWidth: 240
        placeholderText: popup.placeholder
        selectByMouse: true
        onAccepted: {
            if (popup.target)
                popup.target.alias = text
            popup.close()
        }
    }
}
