import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// The tool bar above the display groups: the lock that guards editing them, adding a group, the live
// display rate and resolutions, and the actions on every camera of the system.
RowLayout {
    id: controls

    property var config: lumoraBackEnd.config
    property var serverList: lumoraBackEnd.serverlist
    property var displayGroups: serverList.displayGroups
    property alias addMenu: addMenu
    property alias groupNameField: groupNameField
    property alias livestreamMenu: livestreamMenu
    property alias allGroupsMenu: allGroupsMenu
    property alias confirmation: confirmation
    property alias resolutions: resolutions

    readonly property bool locked: config.groupsLocked

    spacing: 0

    onLockedChanged: {
        if (locked)
            addMenu.close()
    }

    ToolButton {
        objectName: "lockButton"
        Layout.preferredWidth: Style.iconButtonWidth
        icon.source: controls.locked ? "qrc:/resources/images/lock-white-36dp.svg"
                                     : "qrc:/resources/images/lock_open-white-36dp.svg"
        highlighted: !controls.locked
        ToolTip.visible: hovered
        ToolTip.text: controls.locked ? "Edit display groups" : "Lock display groups"
        onClicked: controls.config.groupsLocked = !controls.config.groupsLocked
    }

    ReasonArea {
        id: addArea
        Layout.preferredWidth: Style.iconButtonWidth
        reason: controls.locked ? qsTr("Unlock the display groups first (the lock button)") : ""
        tooltip: addMenu.visible ? "" : "Add display group"
        ToolButton {
            id: addButton
            objectName: "addGroupButton"
            enabled: addArea.allowed
            icon.source: "qrc:/resources/images/add_white_36dp.svg"
            onClicked: addMenu.open()

            PopupMenu {
                id: addMenu
                objectName: "addGroupMenu"
                width: 300
                onOpened: groupNameField.forceActiveFocus()

                RowLayout {
                    width: addMenu.availableWidth
                    height: 44
                    spacing: Style.standardMargin
                    Label {
                        Layout.leftMargin: 16
                        text: "Add group:"
                    }
                    TextField {
                        id: groupNameField
                        objectName: "addGroupField"
                        // Whether the text as typed names no group yet.
                        property bool nameFree: true

                        Layout.fillWidth: true
                        Layout.rightMargin: 16
                        placeholderText: "Group name"
                        selectByMouse: true
                        color: nameFree ? Style.acceptColor : Style.errorColor
                        validator: RegExpValidator { regExp: /^[^ ][A-Za-z0-9_ ]*$/ }
                        onTextChanged: nameFree = !controls.displayGroups.isGroupNameInList(text)
                        onAccepted: {
                            var name = text.trim()
                            if (name !== "" && nameFree)
                                controls.displayGroups.addNewGroup(name)
                            text = ""
                        }
                    }
                }
            }
        }
    }

    ToolButton {
        objectName: "displaySettingsButton"
        Layout.preferredWidth: Style.iconButtonWidth
        icon.source: "qrc:/resources/images/tune-white-36dp.svg"
        ToolTip.visible: hovered && !livestreamMenu.visible
        ToolTip.text: "Display Settings"
        onClicked: livestreamMenu.open()

        PopupMenu {
            id: livestreamMenu
            objectName: "livestreamMenu"
            width: 300
            title: "Livestream"

            // The selectors show what holds now, also when it changed since the menu was last open.
            onAboutToShow: {
                var rate = frameRateSelector.model.indexOf(controls.config.thumbnailDisplayFrameRate)
                if (rate >= 0 && rate !== frameRateSelector.currentIndex)
                    frameRateSelector.currentIndex = rate
                for (var i = 0; i < resolutions.count; ++i)
                    resolutions.itemAt(i).refresh()
            }

            Label {
                width: livestreamMenu.availableWidth
                leftPadding: 16
                topPadding: 4
                bottomPadding: 4
                text: "Livestream"
                font.bold: true
            }
            RowLayout {
                width: livestreamMenu.availableWidth
                height: 48
                Label {
                    Layout.leftMargin: 16
                    Layout.fillWidth: true
                    text: "Frame Rate:"
                }
                FramerateSelector {
                    id: frameRateSelector
                    objectName: "frameRateSelector"
                    Layout.rightMargin: 16
                    Layout.preferredWidth: 100
                    initialValue: controls.config.thumbnailDisplayFrameRate
                    onFramerateSelected: controls.config.setThumbnailDisplayFrameRate(value)
                }
            }
            MenuSeparator {}
            Label {
                width: livestreamMenu.availableWidth
                leftPadding: 16
                topPadding: 4
                bottomPadding: 4
                text: "Display Group Resolutions"
                font.bold: true
            }
            Column {
                width: livestreamMenu.availableWidth
                Repeater {
                    id: resolutions
                    model: controls.displayGroups.groups
                    RowLayout {
                        readonly property var group: itemData
                        property alias selector: resolutionSelector
                        function refresh() { resolutionSelector.currentIndex =
                                                 resolutionSelector.indexOfValue(group.thumbnailDecimationFactor) }

                        width: parent.width
                        height: 48
                        Label {
                            Layout.leftMargin: 16
                            Layout.fillWidth: true
                            text: group.groupName
                            elide: Text.ElideRight
                        }
                        ResolutionSelector {
                            id: resolutionSelector
                            objectName: "resolutionSelector"
                            Layout.rightMargin: 16
                            Layout.preferredWidth: 100
                            initialValue: group.thumbnailDecimationFactor
                            onResolutionSelected: group.thumbnailDecimationFactor = value
                        }
                    }
                }
            }
        }
    }

    ToolButton {
        objectName: "allGroupsButton"
        Layout.preferredWidth: Style.iconButtonWidth
        icon.source: "qrc:/resources/images/settings_white_36dp.svg"
        onClicked: allGroupsMenu.open()

        PopupMenu {
            id: allGroupsMenu
            objectName: "allGroupsMenu"
            width: 300

            MenuItem {
                objectName: "restartAllCamerasItem"
                text: "Restart all cameras"
                onTriggered: confirmation.ask("Are you sure you want to restart all cameras?",
                                              function() { controls.serverList.userRestartAllCameras() })
            }
            MenuItem {
                objectName: "closeAllCamerasItem"
                text: "Close all cameras"
                onTriggered: confirmation.askClosing("Are you sure you want to close all cameras?",
                                                     function() { controls.serverList.userCloseAllCameras() })
            }
            MenuItem {
                objectName: "openAllCamerasItem"
                text: "Open all cameras"
                onTriggered: controls.serverList.userOpenAllCameras()
            }
            Menu {
                objectName: "allStreamSettingMenu"
                title: "Appy stream setting to all cameras"
                width: 240
                MenuItem {
                    objectName: "allStreamWithThumbnailItem"
                    text: "Stream and display"
                    onTriggered: controls.serverList.applyStreamSettingToAll(Camera.StreamWithThumbnail)
                }
                MenuItem {
                    objectName: "allStreamNoThumbnailItem"
                    text: "Stream and no display"
                    onTriggered: controls.serverList.applyStreamSettingToAll(Camera.StreamNoThumbail)
                }
                MenuItem {
                    objectName: "allNoStreamItem"
                    text: "No stream"
                    onTriggered: controls.serverList.applyStreamSettingToAll(Camera.NoStream)
                }
            }
        }
    }

    Item { Layout.fillWidth: true }

    ConfirmationDialog {
        id: confirmation
        objectName: "allGroupsConfirmation"
    }
}
