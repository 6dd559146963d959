import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// The side panel of the live view: the group tool bar above the groups and their cameras. The groups can
// only be edited while the operator has unlocked them.
Rectangle {
    id: panel

    property alias controls: controls
    property alias groupView: groupView

    implicitWidth: 340
    color: Style.controlsBg

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SideBarHeader {
            Layout.fillWidth: true
            text: "Groups view"
        }
        CameraGroupControls {
            id: controls
            objectName: "groupControls"
            Layout.fillWidth: true
            Layout.leftMargin: 4
        }
        CameraGroupView {
            id: groupView
            objectName: "groupView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 4
            locked: lumoraBackEnd.config.groupsLocked
        }
    }
}
