import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// A display group's header: its name, the group menu (delete, rename, actions on all its cameras) and the
// arrow that shows or hides its cameras. Editing the group is off while the groups are locked.
Rectangle {
    id: header

    property var groupModel: null
    property bool locked: true
    property bool expanded: true
    property var displayGroups: lumoraBackEnd.serverlist.displayGroups
    property var serverList: lumoraBackEnd.serverlist
    property alias groupMenu: groupMenu
    property alias nameField: nameField
    property alias confirmation: confirmation

    readonly property string groupName: groupModel ? groupModel.groupName : ""

    implicitWidth: 300
    implicitHeight: 35
    color: Style.highOpacity

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.standardMargin
        spacing: 0

        Text {
            objectName: "groupName"
            Layout.fillWidth: true
            text: header.groupName
            font.bold: true
            font.pixelSize: 14
            color: Style.textcolor
            elide: Text.ElideRight
        }

        ToolButton {
            id: settingsButton
            objectName: "groupSettingsButton"
            Layout.preferredWidth: Style.iconButtonWidth
            Layout.fillHeight: true
            icon.source: "qrc:/resources/images/settings_white_36dp.svg"
            icon.width: 20
            icon.height: 20
            onClicked: groupMenu.visible ? groupMenu.close() : groupMenu.open()

            PopupMenu {
                id: groupMenu
                objectName: "groupMenu"
                width: 280

                // The field shows the group's name each time the menu opens, whatever was typed before.
                onAboutToShow: nameField.text = header.groupName

                ReasonMenuItem {
                    objectName: "deleteGroupItem"
                    text: "Delete group"
                    reason: header.locked ? qsTr("Unlock the display groups first (the lock button)")
                          : header.displayGroups.groups.length > 1 ? "" : qsTr("The last group cannot be deleted")
                    onTriggered: confirmation.ask("Are you sure you want to delete group " + header.groupName + "?",
                                                  function() { header.displayGroups.removeGroup(header.groupModel) })
                }

                // A plain row, not an item: a click into the field must not close the menu.
                RowLayout {
                    width: groupMenu.availableWidth
                    height: 44
                    spacing: Style.standardMargin
                    Label {
                        Layout.leftMargin: 16
                        text: "Name:"
                        enabled: !header.locked
                    }
                    TextField {
                        id: nameField
                        objectName: "groupNameField"
                        Layout.fillWidth: true
                        Layout.rightMargin: 16
                        enabled: !header.locked
                        selectByMouse: true
                        validator: RegExpValidator { regExp: /^[^ ][A-Za-z0-9_ ]*$/ }
                        onAccepted: {
                            var name = text.trim()
                            if (name !== "")
                                header.displayGroups.renameGroup(header.groupModel, name)
                            // The list may have made the name unique; show what the group is called now.
                            text = header.groupName
                        }
                    }
                }

                MenuSeparator {}

                Menu {
                    id: camerasMenu
                    objectName: "camerasMenu"
                    title: "Cameras"
                    MenuItem {
                        objectName: "restartAllItem"
                        text: "Restart all cameras"
                        onTriggered: confirmation.ask("Are you sure you want to restart all cameras on  "
                                                      + header.groupName + "?",
                                                      function() { header.groupModel.userRestartAllCameras() })
                    }
                    MenuItem {
                        objectName: "closeAllItem"
                        text: "Close all cameras"
                        onTriggered: confirmation.askClosing("Are you sure you want to close all cameras in "
                                                             + "group " + header.groupName + "?",
                                                             function() { header.groupModel.userCloseAllCameras() })
                    }
                    MenuItem {
                        objectName: "openAllItem"
                        text: "Open all cameras"
                        onTriggered: header.groupModel.userOpenAllCameras()
                    }
                }

                Menu {
                    objectName: "groupStreamSettingMenu"
                    title: "Stream setting"
                    MenuItem {
                        objectName: "groupStreamWithThumbnailItem"
                        text: "Stream and display"
                        onTriggered: header.serverList.applyStreamSettingToGroup(header.groupModel,
                                                                                 Camera.StreamWithThumbnail)
                    }
                    MenuItem {
                        objectName: "groupStreamNoThumbnailItem"
                        text: "Stream and no display"
                        onTriggered: header.serverList.applyStreamSettingToGroup(header.groupModel,
                                                                                 Camera.StreamNoThumbail)
                    }
                    MenuItem {
                        objectName: "groupNoStreamItem"
                        text: "No stream"
                        onTriggered: header.serverList.applyStreamSettingToGroup(header.groupModel, Camera.NoStream)
                    }
                }
            }
        }

        ToolButton {
            objectName: "expandButton"
            Layout.preferredWidth: Style.iconButtonWidth
            Layout.fillHeight: true
            icon.source: "qrc:/resources/images/expand_more_white_36dp.svg"
            icon.width: 22
            icon.height: 22
            rotation: header.expanded ? 180 : 0
            onClicked: header.expanded = !header.expanded
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "groupConfirmation"
    }
}
