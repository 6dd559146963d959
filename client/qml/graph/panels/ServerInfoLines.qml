import QtQuick 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0

// What the server panel tells about one server: how it is reached, its host and its settings in force.
ColumnLayout {
    id: lines

    property var serverModel: null
    readonly property var info: serverModel ? serverModel.info : null

    spacing: 2

    PanelInfoLine {
        objectName: "addressLine"
        text: lines.info ? "<b>Address:</b> %1%2:%3 %4".arg(lines.info.isLocal ? "" : lines.info.username + "@")
                           .arg(lines.info.ip).arg(lines.info.port).arg(lines.info.isLocal ? "(local)" : "(remote)")
                         : ""
    }
    PanelInfoLine {
        objectName: "aliasLine"
        text: "<b>Alias:</b> %1".arg(lines.info ? lines.info.serverAlias : "")
    }
    PanelInfoLine {
        objectName: "osLine"
        text: "<b>OS:</b> %1".arg(lines.info && lines.info.isUnix ? "Linux" : "Windows")
    }
    PanelInfoLine {
        objectName: "autoStartLine"
        text: "<b>Auto start streaming:</b> %1".arg(lines.info && lines.info.initialStreamSetting === Camera.NoStream
                                                    ? "Off" : "On")
    }
    PanelInfoLine {
        objectName: "directIoLine"
        text: "<b>Direct I/O saving:</b> %1".arg(lines.info && lines.info.isDirectIO ? "On" : "Off")
    }
    PanelInfoLine {
        objectName: "processorsLine"
        text: "<b>Number of processors:</b> %1".arg(lines.info ? lines.info.cpuCoreCount : 0)
    }
    PanelInfoLine {
        objectName: "numaNodesLine"
        text: "<b>Number of NUMA nodes:</b> %1".arg(lines.info ? lines.info.numNumaNodes : 0)
    }
    Repeater {
        model: lines.info ? lines.info.numNumaNodes : 0
        PanelInfoLine {
            objectName: "numaLine"
            // Read again with the host facts, which also bring the core mapping.
            text: lines.info ? "<b>Numa %1 cores:</b> %2".arg(index).arg(lines.info.cpuCoreCount >= 0
                                                                       ? lines.info.numaCoreMappingStr(index) : "")
                             : ""
        }
    }
    PanelInfoLine {
        objectName: "autoCpuLine"
        text: "<b>Auto configure CPU affinity:</b> %1".arg(lines.info && lines.info.autoConfigureCpus ? "On" : "Off")
    }
    PanelInfoLine {
        objectName: "cudaLine"
        text: "<b>CUDA Detected:</b> %1".arg(lines.info && lines.info.cudaDetected ? "True" : "False")
    }
    PanelInfoLine {
        objectName: "camerasLine"
        text: "<b>Connected cameras:</b> %1".arg(lines.serverModel ? lines.serverModel.allCameras.length : 0)
    }
}
