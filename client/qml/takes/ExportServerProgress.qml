import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// One capture server's share of the current export: the entries it has done and the frames of the one it is
// working on.
Rectangle {
    id: row
    objectName: "serverExportRow"

    property var server: null
    property int rowHeight: 35
    property bool shaded: false
    readonly property var status: server ? server.exportServer.exportStatus : null
    readonly property int jobsDone: status ? status.numJobsTotal - status.numJobsLeft : 0
    readonly property int jobsTotal: status ? status.numJobsTotal : 0
    readonly property int framesDone: status ? status.currentJobFramesCompleted : 0
    readonly property int framesTotal: status ? status.currentJobFramesTotal : 0

    height: 2 * rowHeight
    color: shaded ? Style.lowOpacity : "transparent"

    GridLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.standardMargin
        anchors.rightMargin: Style.standardMargin
        columns: 2
        rowSpacing: 0
        columnSpacing: Style.standardMargin

        InfoText {
            objectName: "serverAddress"
            text: row.server ? row.server.info.ip : ""
            font.bold: true
            Layout.rowSpan: 2
            Layout.preferredWidth: 90
            elide: Text.ElideRight
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            InfoText {
                objectName: "jobsText"
                text: "Jobs Completed: " + row.jobsDone + "/" + row.jobsTotal
                font.pixelSize: 12
            }
            ProgressBar {
                objectName: "jobsBar"
                from: 0
                to: Math.max(row.jobsTotal, 1)
                value: row.jobsDone
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            InfoText {
                objectName: "framesText"
                text: "Frames Comleted: " + row.framesDone + "/" + row.framesTotal
                font.pixelSize: 12
            }
            ProgressBar {
                objectName: "framesBar"
                from: 0
                to: Math.max(row.framesTotal, 1)
                value: row.framesDone
                Layout.fillWidth: true
            }
        }
    }
}
