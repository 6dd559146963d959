import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import "../components"

// The waiting exports, the next to start at the bottom. A row held down can be dragged over the others;
// where it is let go becomes its place in the queue.
ListView {
    id: list

    property var exporter: lumoraBackEnd.exporter
    property int rowHeight: 35

    interactive: false
    verticalLayoutDirection: ListView.BottomToTop
    spacing: 4
    implicitHeight: contentHeight
    model: visualModel

    DelegateModel {
        id: visualModel
        model: list.exporter ? list.exporter.exportQueue : []

        delegate: MouseArea {
            id: dragArea
            objectName: "queueRow"

            // Where the row was picked up; -1 while it is not held.
            property int fromIndex: -1
            readonly property bool held: fromIndex >= 0
            readonly property var item: modelData
            readonly property string rowText: (index + 1) + ": " + (item ? item.displayName : "")

            width: list.width
            height: list.rowHeight
            pressAndHoldInterval: 1
            drag.target: held ? content : undefined
            drag.axis: Drag.YAxis

            onPressAndHold: fromIndex = DelegateModel.itemsIndex
            onReleased: {
                if (!held)
                    return
                const from = fromIndex
                const to = DelegateModel.itemsIndex
                fromIndex = -1
                if (from !== to)
                    list.exporter.moveExport(from, to)
            }
            onCanceled: fromIndex = -1

            Rectangle {
                id: content
                width: dragArea.width
                height: dragArea.height
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: parent.verticalCenter
                color: dragArea.held ? Style.accentHighOpacity : Style.midOpacity
                border.width: dragArea.held ? 1 : 0
                border.color: Style.mainaccent
                radius: 2

                Drag.active: dragArea.held
                Drag.source: dragArea
                Drag.hotSpot.x: width / 2
                Drag.hotSpot.y: height / 2

                states: State {
                    when: dragArea.held
                    ParentChange { target: content; parent: list }
                    AnchorChanges {
                        target: content
                        anchors.horizontalCenter: undefined
                        anchors.verticalCenter: undefined
                    }
                }

                InfoText {
                    anchors.left: parent.left
                    anchors.right: menuButton.left
                    anchors.leftMargin: Style.standardMargin
                    anchors.verticalCenter: parent.verticalCenter
                    text: dragArea.rowText
                    elide: Text.ElideRight
                }
                ToolButton {
                    id: menuButton
                    objectName: "queueRowMenuButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height
                    width: height
                    icon.source: "qrc:/resources/images/more_vert_white_36dp.svg"
                    onClicked: rowMenu.open()

                    PopupMenu {
                        id: rowMenu
                        MenuItem {
                            text: qsTr("Remove From Queue")
                            onTriggered: list.exporter.removeFromQueue(dragArea.item)
                        }
                    }
                }
            }

            DropArea {
                anchors.fill: parent
                anchors.margins: 4
                onEntered: visualModel.items.move(drag.source.DelegateModel.itemsIndex,
                                                  dragArea.DelegateModel.itemsIndex)
            }
        }
    }
}
