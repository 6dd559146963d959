import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"
import "ProjectChecks.js" as ProjectChecks

// "Background: name" or "Calibration: name" of a take, with an edit button that swaps the name for a choice
// among the project's captures of that kind whose recordings still exist. There is no choice of none.
RowLayout {
    id: root

    property string label
    property string editTooltip
    property var linked: null        // the take's present capture of this kind
    property var candidates: []      // the project's captures of this kind
    property bool editable: true
    readonly property bool editing: editButton.checked

    signal chosen(var capture)

    spacing: 2

    InfoText {
        text: root.label
        font.pixelSize: 13
    }
    InfoText {
        objectName: "linkedName"
        visible: !root.editing
        text: root.linked ? root.linked.displayName : "N/A"
        font.pixelSize: 13
        elide: Text.ElideRight
        Layout.maximumWidth: 160
    }
    ComboBox {
        id: combo
        objectName: "linkCombo"
        visible: root.editing
        model: root.editing ? ProjectChecks.undeleted(root.candidates) : []
        textRole: "displayName"
        Layout.preferredHeight: 36
        onModelChanged: currentIndex = model.indexOf ? model.indexOf(root.linked) : -1
        onActivated: {
            root.chosen(model[index])
            editButton.checked = false
        }
    }
    ToolButton {
        id: editButton
        objectName: "editLinkButton"
        visible: root.editable
        checkable: true
        icon.source: checked ? "qrc:/resources/images/clear_white_36dp.svg"
                             : "qrc:/resources/images/edit_white_36dp.svg"
        onVisibleChanged: if (!visible) checked = false
        ToolTip.visible: hovered
        ToolTip.text: root.editTooltip
    }
}
