import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// Renames a device of a server. `isNameTaken(text)` says whether another device of the server has the
// name; the device's own name stays acceptable, an empty one is not (the device could not be told apart).
PanelPopup {
    id: popup

    property string currentName
    property string placeholder
    property var isNameTaken: function (text) { return false }
    property alias field: field
    readonly property bool valid: field.text === currentName
                                  || (field.text.trim() !== "" && !isNameTaken(field.text))

    signal renamed(string name)

    onAboutToShow: {
        field.text = currentName
        field.forceActiveFocus()
        field.selectAll()
    }

    TextField {
        id: field
        objectName: "nameField"
        implicitWidth: 240
        placeholderText: popup.placeholder
        selectByMouse: true
        color: popup.valid ? Style.acceptColor : Style.errorColor
        onAccepted: {
            if (!popup.valid)
                return
            popup.renamed(text)
            popup.close()
        }
    }
}
