import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"
import "../takes"
import QtQml 2.15 // after QtQuick: its Binding has restoreMode

// The live tab's centre: overlay, zoom and mouse-mode controls, one tab and one thumbnail grid per display
// group, the recording controls below, and the selected camera's parameters in a side bar on the right.
Item {
    id: view

    readonly property var serverList: lumoraBackEnd.serverlist
    readonly property var config: lumoraBackEnd.config
    readonly property var groups: serverList.displayGroups.groups
    property bool thumbnailsStarted: true
    readonly property bool groupsLocked: config.groupsLocked

    property alias refreshTimer: refreshTimer
    property alias mouseModeGroup: mouseModeGroup
    property alias panModeButton: panModeButton
    property alias areaModeButton: areaModeButton
    property alias tabBar: tabBar
    property alias grids: gridRepeater
    property alias overlayControls: overlayControls
    property alias recordingControlsSlot: recordingControlsSlot
    readonly property int selectionRegionType: mouseModeGroup.checkedButton
                                               && mouseModeGroup.checkedButton.selectionOverlayType !== undefined
                                               ? mouseModeGroup.checkedButton.selectionOverlayType
                                               : CThumbnailPainterLive.NO_REGION

    function startThumbnail() {
        if (!thumbnailsStarted) {
            serverList.startAllLiveStreams()
            thumbnailsStarted = true
        }
    }
    function stopThumbnail() {
        if (thumbnailsStarted) {
            serverList.stopAllLiveStreams()
            thumbnailsStarted = false
        }
    }
    function startLiveStream() {
        startThumbnail()
        refreshTimer.start()
    }
    function stopLiveStream() {
        refreshTimer.stop()
        stopThumbnail()
    }

    function gridAt(index) {
        return gridRepeater.itemAt(index)
    }
    function tabDetached(index) {
        // Reading the count makes bindings on this wait for the grids, which come after the tabs.
        if (index < 0 || index >= gridRepeater.count)
            return false
        var grid = gridAt(index)
        return grid ? grid.windowDetached : false
    }
    function forEachGrid(action) {
        for (var i = 0; i < gridRepeater.count; ++i) {
            var grid = gridAt(i)
            if (grid)
                action(grid)
        }
    }
    function detachCurrentGroup() {
        var grid = gridAt(tabBar.currentIndex)
        if (!grid || grid.windowDetached)
            return
        grid.windowDetached = true
        for (var i = tabBar.count - 1; i >= 0; --i) {
            if (!tabDetached(i)) {
                tabBar.currentIndex = i
                return
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Style.mainbg
    }

    Timer {
        id: refreshTimer
        interval: 1000 / Math.max(1, view.config.thumbnailDisplayFrameRate)
        repeat: true
        onTriggered: view.serverList.updateAllThumbnails()
    }

    // The mouse modes of every grid. The parameter panel and the focus tool add their region buttons; each
    // button names the selection type it stands for in `selectionOverlayType`.
    ButtonGroup {
        id: mouseModeGroup
        exclusive: true
        // Why the mouse modes are off: dragging cells while the groups are edited would fight them.
        readonly property string settingsReason: view.groupsLocked ? "" : qsTr("Lock the display groups first")
        readonly property bool settingsEnabled: settingsReason === ""
        function resetGroup() {
            panModeButton.checked = true
        }
    }
    Connections {
        target: view.config
        function onGroupsLockedChanged() {
            if (view.config.groupsLocked)
                mouseModeGroup.resetGroup()
        }
    }

    // Shows the tab of the selected camera's group, unless that group sits in a window of its own.
    Connections {
        target: lumoraBackEnd.selectedCamera
        function onSelectedCameraChanged() {
            var camera = lumoraBackEnd.selectedCamera.camera
            if (!camera)
                return
            var group = view.serverList.displayGroups.getGroupForCamera(camera)
            var index = group ? view.groups.indexOf(group) : -1
            if (index >= 0 && !view.tabDetached(index))
                tabBar.currentIndex = index
        }
    }

    VerticalSplitView {
        id: split
        anchors.fill: parent

        readonly property var sideHandle: getHandleAt(0)
        property real lastSideWidth: 320

        ColumnLayout {
            SplitView.fillWidth: true
            SplitView.minimumWidth: 100
            spacing: 0

            RowLayout {
                objectName: "controlRow"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                Layout.leftMargin: Style.standardMargin
                spacing: 2

                OverlayControls {
                    id: overlayControls
                    objectName: "overlayControls"
                }
                ToolSeparator {}
                Repeater {
                    model: [
                        { name: "zoomResetButton", text: qsTr("Reset zoom level"), icon: "fit_screen_white_36dp.svg",
                          signalName: "zoomFullSelected" },
                        { name: "zoomInButton", text: qsTr("Zoom In"), icon: "zoom_in_white_36dp.svg",
                          signalName: "zoomInSelected" },
                        { name: "zoomOutButton", text: qsTr("Zoom Out"), icon: "zoom_out_white_36dp.svg",
                          signalName: "zoomOutSelected" }
                    ]
                    delegate: ReasonArea {
                        id: zoomArea
                        reason: lumoraBackEnd.selectedCamera.camera !== null
                                ? "" : qsTr("Select a camera first (right-click its picture)")
                        tooltip: modelData.text
                        ToolButton {
                            objectName: modelData.name
                            text: modelData.text
                            display: AbstractButton.IconOnly
                            icon.source: "qrc:/resources/images/" + modelData.icon
                            enabled: zoomArea.allowed
                            onClicked: view.forEachGrid(function (grid) { grid[modelData.signalName]() })
                        }
                    }
                }
                ToolSeparator {}
                ReasonArea {
                    reason: mouseModeGroup.settingsReason
                    tooltip: panModeButton.text
                    ToolButton {
                        id: panModeButton
                        objectName: "panModeButton"
                        readonly property int selectionOverlayType: CThumbnailPainterLive.NO_REGION
                        text: qsTr("Pan mode")
                        display: AbstractButton.IconOnly
                        icon.source: "qrc:/resources/images/open_with_white_36dp.svg"
                        checkable: true
                        checked: true
                        enabled: mouseModeGroup.settingsEnabled
                        ButtonGroup.group: mouseModeGroup
                    }
                }
                ReasonArea {
                    reason: mouseModeGroup.settingsReason
                    tooltip: areaModeButton.text
                    ToolButton {
                        id: areaModeButton
                        objectName: "areaModeButton"
                        readonly property int selectionOverlayType: CThumbnailPainterLive.ZOOM_REGION
                        text: qsTr("Area mode")
                        display: AbstractButton.IconOnly
                        icon.source: "qrc:/resources/images/highlight_alt_white_36dp.svg"
                        checkable: true
                        enabled: mouseModeGroup.settingsEnabled
                        ButtonGroup.group: mouseModeGroup
                    }
                }
                Item { Layout.fillWidth: true }
            }

            RowLayout {
                objectName: "groupRow"
                Layout.fillWidth: true
                Layout.leftMargin: Style.standardMargin
                spacing: Style.standardMargin

                ReasonArea {
                    id: detachArea
                    reason: tabBar.count === 0 ? qsTr("There is no display group to open")
                            : view.tabDetached(tabBar.currentIndex) ? qsTr("This group is open in its own window")
                            : ""
                    tooltip: qsTr("Open group in new window")
                    ToolButton {
                        objectName: "detachButton"
                        text: qsTr("Open group in new window")
                        display: AbstractButton.IconOnly
                        icon.source: "qrc:/resources/images/open_in_new_white_36dp.svg"
                        enabled: detachArea.allowed
                        onClicked: view.detachCurrentGroup()
                    }
                }
                TabBar {
                    id: tabBar
                    objectName: "groupTabBar"
                    Layout.fillWidth: true

                    Repeater {
                        model: view.groups
                        delegate: TabButton {
                            readonly property var group: model.itemData
                            readonly property bool detached: view.tabDetached(index)
                            text: group ? group.groupName : ""
                            enabled: !detached
                            width: detached ? 0 : implicitWidth
                            visible: !detached
                        }
                    }
                }
            }

            Item {
                objectName: "gridStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                Repeater {
                    id: gridRepeater
                    model: view.groups
                    delegate: ThumbnailGrid {
                        objectName: "thumbnailGrid"
                        anchors.fill: parent
                        visible: index === tabBar.currentIndex
                        displayGroup: model.itemData
                        imageOverlay: overlayControls.selectedOverlay
                        overlayColor: overlayControls.overlayColor
                        overlayWidth: overlayControls.overlayWidth
                        showFalseColor: overlayControls.falseColorEnabled
                        falseColor: overlayControls.falseColor
                        falseColorThreshold: overlayControls.falseColorThreshold
                        panMode: panModeButton.checked
                        rearrangeMode: !view.groupsLocked
                        selectionRegionType: view.selectionRegionType
                    }
                }
                InfoText {
                    anchors.centerIn: parent
                    visible: tabBar.count > 0 && view.tabDetached(tabBar.currentIndex)
                    text: qsTr("Every group is shown in a window of its own")
                    opacity: 0.6
                }
            }

            // The recording controls come here.
            Item {
                id: recordingControlsSlot
                objectName: "recordingControlsSlot"
                Layout.fillWidth: true
                Layout.preferredHeight: recordingControls.implicitHeight
                RecordingControls {
                    id: recordingControls
                    objectName: "recordingControls"
                    anchors.fill: parent
                }
            }
        }

        Rectangle {
            id: sideBar
            objectName: "parameterSideBar"
            SplitView.preferredWidth: 320
            color: Style.controlsBg
            clip: true

            CameraParameters {
                objectName: "cameraParameters"
                anchors.fill: parent
                mouseButtonGroup: mouseModeGroup
            }
            InfoText {
                anchors.centerIn: parent
                visible: lumoraBackEnd.selectedCamera.camera === null && sideBar.width > 100
                text: qsTr("No camera selected")
                opacity: 0.6
            }
        }
    }

    Connections {
        target: split.sideHandle
        ignoreUnknownSignals: true
        function onCloseRequested() {
            split.lastSideWidth = sideBar.width
            sideBar.SplitView.preferredWidth = 0
        }
        function onOpenRequested() {
            sideBar.SplitView.preferredWidth = split.lastSideWidth > 0 ? split.lastSideWidth : 320
        }
    }
    Binding {
        target: split.sideHandle
        when: split.sideHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsable"
        value: true
    }
    Binding {
        target: split.sideHandle
        when: split.sideHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsingDirection"
        value: "right"
    }
    Binding {
        target: split.sideHandle
        when: split.sideHandle !== null
        restoreMode: Binding.RestoreNone
        property: "collapsed"
        value: sideBar.width < 1
    }
}
