import QtQuick 2.15
import "ProjectChecks.js" as ProjectChecks

// The takes of a project's item model, each row's take read through the item-data role and shown while its
// capture passes the section's filters.
Column {
    id: root

    property var model: null
    property var project: null
    property int rowHeight: 35
    property bool hideDeleted: false
    property bool hideExported: false

    spacing: 2

    Repeater {
        id: rows
        model: root.model

        TakeItem {
            readonly property var rowTake: root.model.at(index)
            objectName: "takeItem_" + (rowTake ? rowTake.displayName : "")
            width: root.width
            take: rowTake
            project: root.project
            rowHeight: root.rowHeight
            visible: !!rowTake && ProjectChecks.passesFilters(rowTake.capture, root.hideDeleted,
                                                                     root.hideExported)
        }
    }
}
