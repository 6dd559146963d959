import QtQuick 2.15

// The panel of a selected encoder task.
TaskPanel {
    displayGpuSetting: true
}
