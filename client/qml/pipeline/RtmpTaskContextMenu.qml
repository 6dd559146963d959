import QtQuick 2.15

// The panel of a selected stream-sender task: it runs on no GPU.
TaskPanel {
    displayGpuSetting: false
    headerIcon: "qrc:/resources/images/cloud_white_36dp.svg"
}
