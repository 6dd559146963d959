import QtQuick 2.15
import QtQuick.Controls 2.15

// A horizontal split view with accent-coloured handles (vertical lines) that can carry a collapse button.
SplitView {
    id: splitView

    property bool expandLine: false
    property var handleItems: []

    function getHandleAt(index) {
        return index >= 0 && index < handleItems.length ? handleItems[index] : null
    }

    orientation: Qt.Horizontal

    handle: Rectangle {
        id: handleItem

        property bool collapsable: false
        property bool collapsed: false
        property string collapsingDirection: "left"

        signal openRequested()
        signal closeRequested()

        // Puts the collapse button back in the middle of the handle after the handle moved or resized.
        function reanchor() {
            collapseButton.anchors.centerIn = undefined
            collapseButton.anchors.centerIn = handleItem
        }

        implicitWidth: splitView.expandLine ? 9 : 6
        implicitHeight: splitView.height
        color: SplitHandle.pressed ? Qt.lighter(Style.mainaccent, 1.3)
                                   : SplitHandle.hovered ? Qt.lighter(Style.mainaccent, 1.15) : Style.mainaccent

        Component.onCompleted: {
            var list = splitView.handleItems
            list.push(handleItem)
            splitView.handleItems = list
        }
        Component.onDestruction: {
            splitView.handleItems = splitView.handleItems.filter(function (h) { return h !== handleItem })
        }

        ExpandCollapseButtonVertical {
            id: collapseButton
            visible: handleItem.collapsable
            anchors.centerIn: parent
            direction: handleItem.collapsingDirection
            collapsed: handleItem.collapsed
            onClicked: handleItem.collapsed ? handleItem.openRequested() : handleItem.closeRequested()
        }
    }
}
