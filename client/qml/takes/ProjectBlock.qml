import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"
import "ProjectChecks.js" as ProjectChecks

// One loaded project: its name, the unload and delete buttons, and its calibration captures, background
// captures and takes, each in a section of its own.
Rectangle {
    id: root

    property var project: null
    property var database: lumoraBackEnd.recordDatabase
    property int rowHeight: 35
    property alias unloadDialog: unloadDialog
    property alias deleteDialog: deleteDialog

    implicitHeight: column.implicitHeight + 2 * column.anchors.margins
    color: "transparent"
    border.width: 1
    border.color: Style.highOpacity
    radius: 3

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: Style.standardMargin
        spacing: 6

        SelectableExpandableHeader {
            objectName: "projectHeader"
            // The project the Recording and Playback tabs work in is marked here too; a click makes this one it.
            readonly property bool chosen: root.project !== null && root.project === lumoraBackEnd.projectChoice.project
            width: column.width
            height: root.rowHeight
            title: root.project ? root.project.name : ""
            selected: chosen
            tooltip: chosen ? qsTr("The next take is recorded into this project, and Playback lists its recordings")
                            : qsTr("Click to record into this project and play back its recordings")
            onClicked: lumoraBackEnd.projectChoice.project = root.project
        }

        Row {
            // The recording's camera data is written into its project when it ends.
            readonly property string busyReason: root.project !== null && root.project.recording
                                                 ? "Recording into this project: it cannot be unloaded or deleted until the recording ends."
                                                 : ""
            spacing: Style.standardMargin
            DisableableButton {
                objectName: "unloadButton"
                text: "Unload Project"
                reason: parent.busyReason
                onClicked: unloadDialog.open()
            }
            DisableableButton {
                objectName: "deleteProjectButton"
                text: "Delete Project"
                reason: parent.busyReason
                onClicked: deleteDialog.open()
            }
            Label {
                objectName: "chosenMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: lumoraBackEnd.projectChoice.project === root.project && root.project !== null
                text: qsTr("Recording and Playback use this project")
                color: Style.mainaccent
            }
            Label {
                objectName: "recordingRefusal"
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: parent.busyReason
                color: Style.warningColor
            }
        }

        ProjectSection {
            id: calibrations
            objectName: "calibrationSection"
            width: column.width
            title: "Calibration Captures"
            count: root.project ? root.project.calibrations.length : 0

            Repeater {
                model: root.project ? root.project.calibrations : []
                CaptureItem {
                    objectName: "captureItem_" + modelData.displayName
                    width: column.width
                    capture: modelData
                    captureType: "calibration"
                    rowHeight: root.rowHeight
                    visible: ProjectChecks.passesFilters(modelData, calibrations.hideDeleted,
                                                         calibrations.hideExported)
                }
            }
        }

        ProjectSection {
            id: backgrounds
            objectName: "backgroundSection"
            width: column.width
            title: "Background Captures"
            count: root.project ? root.project.backgrounds.length : 0

            CaptureList {
                objectName: "backgroundList"
                width: column.width
                model: root.project ? root.project.backgroundsModel : null
                captureType: "background"
                rowHeight: root.rowHeight
                hideDeleted: backgrounds.hideDeleted
                hideExported: backgrounds.hideExported
            }
        }

        ProjectSection {
            id: takes
            objectName: "takeSection"
            width: column.width
            title: "Takes"
            initiallyOpen: true
            count: root.project ? root.project.takes.length : 0

            TakeList {
                objectName: "takeList"
                width: column.width
                model: root.project ? root.project.takesModel : null
                project: root.project
                rowHeight: root.rowHeight
                hideDeleted: takes.hideDeleted
                hideExported: takes.hideExported
            }
        }
    }

    ProjectConfirmDialog {
        id: unloadDialog
        objectName: "unloadDialog"
        title: "Unload Project " + (root.project ? root.project.name : "") + "?"
        onAccepted: root.database.userUnloadProject(root.project)
    }
    ProjectConfirmDialog {
        id: deleteDialog
        objectName: "deleteProjectDialog"
        title: "Permanently Delete Project " + (root.project ? root.project.name : "") + "?"
        onAccepted: root.database.userDeleteProject(root.project)
    }
}
