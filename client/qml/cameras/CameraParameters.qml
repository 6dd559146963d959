import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import LumoraPro 1.0
import "../components"
import "../components/js/common.js" as CommonUtil

// The selected camera's parameters beside the live view: its pinned parameters as a list, or all of them as
// a category tree or a filtered, sorted list; its stream and restart menus, the broadcast of its settings,
// its settings files and the image tools. Hidden while no camera is selected.
Item {
    id: panel

    property var cameraModel: lumoraBackEnd.selectedCamera.camera
    property bool viewAllParameters: false
    readonly property bool treeVisible: searchField.text === "" && !sortToggle.checked && viewAllParameters
    // The live view's exclusive mouse-mode buttons, which the auto-algorithm region button joins.
    property var mouseButtonGroup: null

    readonly property string screenName: cameraModel ? cameraModel.info.screenName : ""

    // The rows of the list: pinned ones only unless all are asked for, those whose name holds the search text,
    // sorted by display name while sorting is on; never a category.
    readonly property var listedParameters: {
        if (!cameraModel)
            return []
        var all = cameraModel.qmlParamerterList.parameterList
        var search = searchField.text.toLowerCase()
        var rows = []
        for (var i = 0; i < all.length; ++i) {
            var parameter = all.at(i)
            if (parameter.dataType === CQmlCameraParameter.ParamTypeCategory)
                continue
            if (!viewAllParameters && !parameter.selected)
                continue
            if (search !== "" && parameter.name.toLowerCase().indexOf(search) < 0)
                continue
            rows.push(parameter)
        }
        if (sortToggle.checked) {
            rows.sort(function(a, b) {
                var left = sortKey(a.displayName)
                var right = sortKey(b.displayName)
                return left < right ? -1 : left > right ? 1 : 0
            })
        }
        return rows
    }

    // Letter case and accents do not count when sorting.
    function sortKey(text) {
        return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase()
    }

    function cameraSelectionChanged() {
        viewAllParameters = false
        if (cameraModel) {
            cameraModel.userGetFullParameterList()
            visible = true
        } else {
            visible = false
        }
    }

    function toggleMenu(menu) {
        if (menu.visible) {
            menu.close()
            return
        }
        menu.open()
        CommonUtil.keepPopupMenuWithinBoundaries(menu, Window.window, null)
    }

    visible: false
    onCameraModelChanged: cameraSelectionChanged()
    Component.onCompleted: cameraSelectionChanged()

    Rectangle {
        anchors.fill: parent
        color: Style.mainbg
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        SideBarHeader {
            objectName: "parametersHeader"
            Layout.fillWidth: true
            text: qsTr("%1 Parameters").arg(panel.screenName)
        }

        Flow {
            id: buttonRow
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            spacing: 4

            Button {
                id: viewAllButton
                objectName: "viewAllButton"
                text: "View all Nodes"
                checkable: true
                checked: panel.viewAllParameters
                font.pixelSize: 12
                onClicked: {
                    panel.viewAllParameters = !panel.viewAllParameters
                    checked = Qt.binding(function() { return panel.viewAllParameters })
                    if (!panel.viewAllParameters)
                        searchField.text = ""
                }
            }
            Button {
                objectName: "refreshButton"
                text: "Refresh Nodes"
                font.pixelSize: 12
                onClicked: panel.cameraModel.userGetFullParameterList()
            }
            Button {
                objectName: "broadcastButton"
                text: "Broadcast Current Settings"
                font.pixelSize: 12
                onClicked: broadcastDialog.open()
            }
            ReasonArea {
                id: autoRoiArea
                // The mouse modes of the live view are off while its display groups are edited.
                reason: !panel.mouseButtonGroup || panel.mouseButtonGroup.settingsEnabled !== false ? ""
                        : panel.mouseButtonGroup.settingsReason || qsTr("Lock the display groups first")
                Button {
                    id: autoRoiButton
                    objectName: "autoRoiButton"
                    readonly property int selectionOverlayType: CThumbnailPainterLive.AUTO_ALGORITHM_REGION
                    property bool wasChecked: false
                    text: "Auto Algorithm ROI"
                    checkable: true
                    font.pixelSize: 12
                    enabled: autoRoiArea.allowed
                    ButtonGroup.group: panel.mouseButtonGroup
                    onPressed: wasChecked = checked
                    // An exclusive group does not let its checked button go; pressing this one again leaves every
                    // mouse mode off.
                    onClicked: {
                        if (wasChecked)
                            checked = false
                    }
                    onCheckedChanged: lumoraBackEnd.showAllAutoAlgorithmRegions = checked
                    onVisibleChanged: {
                        if (!visible && checked)
                            checked = false
                    }
                }
            }
            Button {
                id: streamButton
                objectName: "streamButton"
                text: "Stream setting"
                font.pixelSize: 12
                onClicked: panel.toggleMenu(streamMenu)
                CameraStreamSettingsMenu {
                    id: streamMenu
                    cameraModel: panel.cameraModel
                }
            }
            Button {
                id: restartButton
                objectName: "restartButton"
                text: "Restart options"
                font.pixelSize: 12
                onClicked: panel.toggleMenu(restartMenu)
                CameraRestartMenu {
                    id: restartMenu
                    cameraModel: panel.cameraModel
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "Search for setting..."
                selectByMouse: true
                font.pixelSize: 13
            }
            Switch {
                id: sortToggle
                objectName: "sortToggle"
                text: "A-Z"
                font.pixelSize: 12
                ToolTip.visible: hovered
                ToolTip.text: "Sort alphabetically"
            }
        }

        ListView {
            id: parameterList
            objectName: "parameterList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !panel.treeVisible
            clip: true
            model: panel.listedParameters
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: CameraParameter {
                width: parameterList.width
                height: 40
                paramModel: modelData
                cameraModel: panel.cameraModel
                enablePin: panel.viewAllParameters
                onRightClicked: parameterMenu.openFor(paramModel)
            }
        }

        CameraParameterTreeView {
            id: tree
            objectName: "parameterTree"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: panel.treeVisible
            treeModel: lumoraBackEnd.selectedCamera.selectedCameraParameterTree
            cameraModel: panel.cameraModel
            onRightClicked: parameterMenu.openFor(paramModel)
        }

        InitalizationToolView {
            objectName: "initializationTool"
            Layout.fillWidth: true
            cameraModel: panel.cameraModel
        }
        HistView {
            Layout.fillWidth: true
        }
        FocusToolView {
            Layout.fillWidth: true
            mouseButtonGroup: panel.mouseButtonGroup
        }
        LutView {
            Layout.fillWidth: true
            lutDepth: panel.cameraModel ? panel.cameraModel.info.lutDepth : Lut.Depth10
        }
    }

    // One menu for every row: the rows only report a right click.
    PopupMenu {
        id: parameterMenu
        objectName: "parameterMenu"
        property var parameter: null
        readonly property string parameterName: parameter ? parameter.name : ""
        readonly property bool unsigned: parameter !== null
                                         && parameter.dataType === CQmlCameraParameter.ParamTypeUInt32
        property string groupName: ""
        width: 360

        function openFor(parameterModel) {
            parameter = parameterModel
            var group = lumoraBackEnd.serverlist.displayGroups.getGroupForCamera(panel.cameraModel)
            groupName = group ? group.groupName : ""
            popup()
        }
        onClosed: parameter = null

        MenuItem {
            text: "Broadcast " + parameterMenu.parameterName + " value to " + parameterMenu.groupName + " group"
            onTriggered: panel.cameraModel.userBroadcastParameter(parameterMenu.parameter,
                                                                   CQmlCameraParameter.GROUP_BROADCAST)
        }
        MenuItem {
            text: "Broadcast " + parameterMenu.parameterName + " value to all"
            onTriggered: panel.cameraModel.userBroadcastParameter(parameterMenu.parameter,
                                                                   CQmlCameraParameter.ALL_BROADCAST)
        }
        MenuItem {
            visible: parameterMenu.unsigned
            height: visible ? implicitHeight : 0
            text: parameterMenu.unsigned ? "Set to max: " + parameterMenu.parameter.uint32Max : ""
            onTriggered: {
                parameterMenu.parameter.uint32Value = parameterMenu.parameter.uint32Max
                panel.cameraModel.userSetParameter(parameterMenu.parameter)
            }
        }
        MenuItem {
            visible: parameterMenu.unsigned
            height: visible ? implicitHeight : 0
            text: parameterMenu.unsigned ? "Set to min: " + parameterMenu.parameter.uint32Min : ""
            onTriggered: {
                parameterMenu.parameter.uint32Value = parameterMenu.parameter.uint32Min
                panel.cameraModel.userSetParameter(parameterMenu.parameter)
            }
        }
    }

    Dialog {
        id: broadcastDialog
        objectName: "broadcastDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Broadcast settings from " + panel.screenName + " to :"
        property var group: null

        onAboutToShow: group = lumoraBackEnd.serverlist.displayGroups.getGroupForCamera(panel.cameraModel)

        footer: DialogButtonBox {
            Button {
                objectName: "allBroadcastButton"
                text: "All Groups"
                flat: true
                onClicked: {
                    panel.cameraModel.userGetParamListForBroadcast(CQmlCameraParameter.ALL_BROADCAST)
                    broadcastDialog.close()
                }
            }
            Button {
                objectName: "groupBroadcastButton"
                visible: broadcastDialog.group !== null
                text: broadcastDialog.group ? broadcastDialog.group.groupName + " Group" : ""
                flat: true
                onClicked: {
                    panel.cameraModel.userGetParamListForBroadcast(CQmlCameraParameter.GROUP_BROADCAST)
                    broadcastDialog.close()
                }
            }
            Button {
                text: "Cancel"
                flat: true
                onClicked: broadcastDialog.close()
            }
        }
    }
}
