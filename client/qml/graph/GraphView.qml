import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"
import "dataflow"

// The Graph page: the system graph and the data-flow graph, one at a time under a tab bar.
Rectangle {
    id: root

    property alias systemGraphView: systemGraphView
    property alias dataGraphView: dataGraphView
    property alias tabBar: tabBar

    color: Style.controlsBg

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "graphTabBar"
            Layout.alignment: Qt.AlignRight
            TabButton { text: qsTr("System"); width: implicitWidth + 20 }
            TabButton { text: qsTr("Data flow"); width: implicitWidth + 20 }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            SystemGraphView {
                id: systemGraphView
                objectName: "systemGraphPage"
            }
            DataGraphView {
                id: dataGraphView
                objectName: "dataFlowPage"
            }
        }
    }
}
