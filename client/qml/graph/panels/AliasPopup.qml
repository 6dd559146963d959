import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// Edits the name the operator gives a server, a GPU or a GPU task. The alias only labels the node, so any
// text is accepted (an empty one clears it). A GPU's or a task's `alias` is read and written directly; a
// server's goes through its own setter, given in `setAlias`.
PanelPopup {
    id: popup

    // The server, GPU or task renamed; owned by its server list or its server.
    property var target: null
    property string currentAlias: target ? target.alias : ""
    property var setAlias: function (text) { popup.target.alias = text }
    property string placeholder: ""
    property alias field: field

    onAboutToShow: {
        field.text = currentAlias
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
                popup.setAlias(text)
            popup.close()
        }
    }
}
