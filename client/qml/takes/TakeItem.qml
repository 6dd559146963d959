import QtQuick 2.15
import "../components"

// One take: its header and, while open, its notes and capture.
Column {
    id: root

    property var take: null
    property var project: null
    property int rowHeight: 35
    property alias header: header

    TakeHeader {
        id: header
        objectName: "takeHeader"
        width: root.width
        height: root.rowHeight
        take: root.take
        project: root.project
    }

    Loader {
        objectName: "takeInfoLoader"
        active: header.open
        x: Style.standardMargin // the details sit under their header, a little in
        width: root.width - 2 * Style.standardMargin
        sourceComponent: TakeInfoView {
            objectName: "takeInfoView"
            width: root.width - 2 * Style.standardMargin
            topPadding: 4
            bottomPadding: 8
            take: root.take
        }
    }
}
