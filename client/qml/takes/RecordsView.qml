import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// The recordings of one loaded project, by kind; clicking one that can be played hands it to the player.
Item {
    id: root

    property var manager
    property var database: lumoraBackEnd.recordDatabase
    // The project listed: the one every tab shows (chosen here, on the Recording tab or by loading one).
    property var projectChoice: lumoraBackEnd.projectChoice
    readonly property var project: projectChoice.project
    readonly property var takeCaptures: project ? project.takes.map(take => take.capture) : []

    // The combo box follows the list of loaded projects and the chosen project.
    function syncProjectCombo() {
        projectCombo.currentIndex = root.project ? database.loadedProjects.indexOf(root.project) : -1
    }

    onProjectChanged: syncProjectCombo()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SideBarHeader {
            text: qsTr("Recordings")
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: Style.standardMargin
            Layout.fillWidth: true
            Layout.margins: Style.standardMargin

            InfoText { text: qsTr("Project: ") }
            ComboBox {
                id: projectCombo
                objectName: "recordsProjectCombo"
                model: root.database.loadedProjects
                textRole: "name"
                currentIndex: -1
                // Off while no project is loaded, and then it says where one is loaded.
                displayText: count === 0 ? qsTr("Load a project on the Project tab")
                           : currentIndex < 0 ? qsTr("Select a project") : currentText
                enabled: count > 0
                Layout.fillWidth: true
                onActivated: root.projectChoice.project = root.database.loadedProjects[index]
                // A new model resets the index; put the chosen project back.
                onModelChanged: Qt.callLater(root.syncProjectCombo)
                Component.onCompleted: root.syncProjectCombo()
            }
        }

        ScrollView {
            id: scroll
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            Column {
                width: scroll.availableWidth
                spacing: 2

                RecordsSection {
                    objectName: "calibrationSection"
                    width: parent.width
                    title: qsTr("Calibration Captures")
                    captures: root.project ? root.project.calibrations : []
                    manager: root.manager
                }
                RecordsSection {
                    objectName: "backgroundSection"
                    width: parent.width
                    title: qsTr("Background Captures")
                    captures: root.project ? root.project.backgrounds : []
                    manager: root.manager
                }
                RecordsSection {
                    objectName: "takeSection"
                    width: parent.width
                    title: qsTr("Take Captures")
                    captures: root.takeCaptures
                    compressedNotPlayable: true
                    manager: root.manager
                }
            }
        }
    }
}
