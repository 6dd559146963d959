import QtQuick 2.15

// The panel of a selected plug-in task.
TaskPanel {
    displayGpuSetting: true
}
