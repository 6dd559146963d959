import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../../components"

// Restarts of the server's process, its machine and its cameras. A local server's machine is the
// operator's own, so it is never restarted or shut down from here.
PopupMenu {
    id: menu

    property var serverModel: null
    readonly property var info: serverModel ? serverModel.info : null
    // The operator's own machine is not restarted from here.
    readonly property string localReason: info !== null && info.isLocal ? "This is the machine you work on" : ""

    // While a take records, the actions that close this server's cameras end their recordings there; the
    // question says so.
    property bool takeRecording: typeof lumoraBackEnd !== "undefined" && lumoraBackEnd.recording !== null
                                 && lumoraBackEnd.recording.recordingState !== RecordingManager.StoppedRecording
    readonly property string takeNote: "<br><br><b>A take is recording.</b> The recordings of this server's "
                                       + "cameras end now and are kept in the take, with the frames saved "
                                       + "until then."

    // Asks the panel's confirmation; OK runs `action`.
    signal confirm(string title, string question, var action)

    // `endsRecordings`: the action closes the server's cameras.
    function withTakeNote(question, endsRecordings) {
        return endsRecordings && takeRecording ? question + takeNote : question
    }
    function restartAsked(title, question, type, endsRecordings) {
        var server = serverModel
        confirm(title, withTakeNote(question.arg(info.ip).arg(info.port), endsRecordings),
                function () { server.userRequestServerRestart(type) })
    }

    title: "Restart"
    enabled: serverModel !== null && serverModel.status.isConnected

    PopupMenu {
        objectName: "serverSubmenu"
        title: "Server"
        width: 240

        MenuItem {
            objectName: "restartProcessItem"
            text: "Restart server process"
            onTriggered: menu.restartAsked("Restart server process",
                                           "Are you sure you want to restart the server process on %1:%2?",
                                           Server.RestartServerProcess, true)
        }
        ReasonMenuItem {
            objectName: "restartMachineItem"
            text: "Restart server machine"
            reason: menu.localReason
            onTriggered: menu.restartAsked("Restart server computer",
                                           "Are you sure you want to restart the server computer %1:%2?",
                                           Server.RestartMachine, true)
        }
        ReasonMenuItem {
            objectName: "shutdownMachineItem"
            text: "Shutdown server machine"
            reason: menu.localReason
            onTriggered: menu.restartAsked("Shutdown server computer",
                                           "Are you sure you want to shutdown the server computer %1:%2?",
                                           Server.ShutdownMachine, true)
        }
    }
    PopupMenu {
        objectName: "camerasSubmenu"
        title: "Cameras"

        MenuItem {
            objectName: "restartCamerasItem"
            text: "Restart all cameras"
            onTriggered: menu.restartAsked("Restart all cameras",
                                           "Are you sure you want to restart all cameras on server %1:%2?",
                                           Server.RestartAllCameras, false)
        }
        MenuItem {
            objectName: "rebootCamerasItem"
            text: "Force reboot all cameras"
            onTriggered: menu.restartAsked("Reboot all cameras",
                                           "Are you sure you want to force reboot all cameras on server %1:%2?",
                                           Server.ForceRebootAllCameras, true)
        }
        MenuItem {
            objectName: "closeCamerasItem"
            text: "Close all cameras"
            onTriggered: {
                var server = menu.serverModel
                menu.confirm("Close all cameras connections",
                             menu.withTakeNote("Are you sure you want to close all cameras connection on server %1:%2?"
                                               .arg(menu.info.ip).arg(menu.info.port), true),
                             function () { server.userCloseAllCameras() })
            }
        }
        MenuItem {
            objectName: "openCamerasItem"
            text: "Open all cameras"
            onTriggered: menu.serverModel.userOpenAllCameras()
        }
    }
}
