import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"
import "../servers"
import "../takes"
import "../graph"

// The main view: header with the application settings and the tab bar, one page per tab, and the footer
// with the global status bar.
Item {
    id: root

    width: 1280
    height: 720

    // The page whose cameras stream while it is shown; the Playback tab stops them while it is open.
    property var recordingView: recordingPage
    property var recordingManager: lumoraBackEnd.recording
    property alias tabBar: tabBar
    property alias applicationSettings: applicationSettings
    readonly property int playbackTab: 3
    property int previousTab: 2 // the tab bar starts on "Recording"
    // Why the Playback tab cannot be chosen; empty when it can.
    readonly property string playbackTabReason:
        recordingManager.recordingState === RecordingManager.StoppedRecording ? "" : qsTr("Stop the recording first")

    // Live streams pause while playback runs, since both take the same bandwidth.
    function tabChanged(previous, current) {
        if (previous === playbackTab && current !== playbackTab)
            recordingView.startAllStreaming()
        else if (previous !== playbackTab && current === playbackTab)
            recordingView.stopAllStreaming()
    }

    Page {
        anchors.fill: parent

        header: Item {
            height: 50

            RowLayout {
                anchors.fill: parent
                spacing: Style.standardMargin

                ApplicationSettingsView {
                    id: applicationSettings
                    objectName: "applicationSettings"
                    Layout.fillHeight: true
                }
                Image {
                    objectName: "logo"
                    source: "qrc:/resources/images/lmpFull.png"
                    Layout.preferredHeight: 40
                    Layout.preferredWidth: 40 * sourceSize.width / Math.max(1, sourceSize.height)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
                TabBar {
                    id: tabBar
                    objectName: "tabBar"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    currentIndex: 2
                    onCurrentIndexChanged: {
                        root.tabChanged(root.previousTab, currentIndex)
                        root.previousTab = currentIndex
                    }

                    TabButton { text: qsTr("Project") }
                    TabButton { text: qsTr("System") }
                    TabButton { text: qsTr("Recording") }
                    TabButton {
                        id: playbackTabButton
                        objectName: "playbackTabButton"
                        text: qsTr("Playback")
                        enabled: root.playbackTabReason === ""
                    }
                    TabButton { text: qsTr("Graph") }
                    TabButton {
                        text: qsTr("Reconstruction")
                        visible: lumoraBackEnd.isReconAvailable()
                        width: visible ? implicitWidth : 0
                    }
                }
            }

            // A disabled tab gets no hover events: this area over the Playback tab says why it is off.
            MouseArea {
                objectName: "playbackTabHover"
                // The tab list scrolls to keep the current tab in view, so the place is mapped, again whenever the
                // tab, the bar or the scrolling moves.
                x: {
                    tabBar.x; tabBar.width; playbackTabButton.x; tabBar.contentItem.contentX
                    return playbackTabButton.mapToItem(parent, 0, 0).x
                }
                y: tabBar.y + tabBar.height - playbackTabButton.height
                width: playbackTabButton.width
                height: playbackTabButton.height
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                ToolTip.visible: containsMouse && root.playbackTabReason !== ""
                ToolTip.text: root.playbackTabReason
            }
        }

        StackLayout {
            objectName: "pages"
            anchors.fill: parent
            currentIndex: tabBar.currentIndex

            Rectangle {
                objectName: "projectPage"
                color: Style.controlsBg
                ProjectManagementView {
                    id: projectPage
                    objectName: "projectManagementView"
                    anchors.fill: parent
                }
            }
            Rectangle {
                objectName: "statusPage"
                color: Style.controlsBg
                StatusView {
                    objectName: "statusView"
                    anchors.fill: parent
                    servers: lumoraBackEnd.serverlist.servers
                }
            }
            RecordingView {
                id: recordingPage
                objectName: "recordingPage"
            }
            PlaybackView {
                id: playbackPage
                objectName: "playbackPage"
            }
            GraphView { objectName: "graphPage" }
            Loader { objectName: "reconstructionPage"; active: lumoraBackEnd.isReconAvailable() }
        }

        footer: Rectangle {
            objectName: "footer"
            height: 42
            color: "transparent"
            border.width: 2
            border.color: Style.highOpacity
            GlobalStatusBar {
                objectName: "statusBar"
                anchors.fill: parent
                anchors.margins: parent.border.width
            }
        }
    }

    // A close during a take asks about the take first, then about the system configuration.
    TakeCloseDialog {
        id: takeCloseDialog
        objectName: "takeCloseDialog"
        onTakeAnswered: closeDialog.open()
    }
    OnCloseDialog {
        id: closeDialog
        objectName: "closeDialog"
    }

    Dialog {
        id: closeNotification
        objectName: "closeNotification"
        modal: true
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.NoAutoClose
        standardButtons: Dialog.Ok
        onClosed: closeHandler.closeAuthorized()
    }

    // One question per refused host key, each answering its own server and gone once closed.
    Component {
        id: sshHostKeyDialog
        SshHostKeyDialog { onClosed: destroy() }
    }

    Connections {
        target: lumoraBackEnd.serverlist
        function onSshHostKeyQuestion(server, host, fingerprint, changed) {
            var dialog = sshHostKeyDialog.createObject(root, { server: server, host: host,
                                                               fingerprint: fingerprint, changed: changed })
            dialog.objectName = "sshHostKeyDialog"
            dialog.open()
        }
    }
    Connections {
        target: closeHandler
        function onShowCloseOptions() {
            if (takeCloseDialog.recording)
                takeCloseDialog.open()
            else
                closeDialog.open()
        }
    }
    Connections {
        target: lumoraBackEnd
        function onApplicationCloseRequest(applicationCloseMessage) {
            closeNotification.title = applicationCloseMessage
            closeNotification.open()
        }
    }
}
