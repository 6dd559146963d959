import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// One section of a project block: a header that opens only while the section has entries (and closes when
// the last one goes), and while open the deleted and exported filters above the entries.
Column {
    id: root

    property string title
    property int count: 0
    property bool initiallyOpen: false
    readonly property bool open: header.expandPanel
    readonly property alias hideDeleted: deletedFilter.checked
    readonly property alias hideExported: exportedFilter.checked
    property alias header: header
    default property alias content: entries.data

    spacing: 4

    SelectableExpandableHeader {
        id: header
        objectName: "sectionHeader"
        width: root.width
        title: root.title
        expandable: root.count > 0
        expandPanel: root.initiallyOpen
    }

    Row {
        visible: root.open
        spacing: Style.standardMargin
        leftPadding: Style.standardMargin

        Button {
            id: deletedFilter
            objectName: "deletedFilter"
            checkable: true
            text: checked ? "Show Deleted" : "Hide Deleted"
        }
        Button {
            id: exportedFilter
            objectName: "exportedFilter"
            checkable: true
            text: checked ? "Show Exported" : "Hide Exported"
        }
    }

    Column {
        id: entries
        objectName: "sectionEntries"
        visible: root.open
        width: root.width
        spacing: 2
    }
}
