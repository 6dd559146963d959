import QtQuick 2.15
import "ProjectChecks.js" as ProjectChecks

// The captures of one of a project's item models, each row's capture read through the item-data role and
// shown while it passes the section's filters.
Column {
    id: root

    property var model: null
    property string captureType
    property int rowHeight: 35
    property bool hideDeleted: false
    property bool hideExported: false

    spacing: 2

    Repeater {
        id: rows
        model: root.model

        CaptureItem {
            readonly property var rowCapture: root.model.at(index)
            objectName: "captureItem_" + (rowCapture ? rowCapture.displayName : "")
            width: root.width
            capture: rowCapture
            captureType: root.captureType
            rowHeight: root.rowHeight
            visible: ProjectChecks.passesFilters(rowCapture, root.hideDeleted, root.hideExported)
        }
    }
}
