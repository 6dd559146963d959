import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// Spreads the CPU cores of several cameras over a range per processing type: each camera takes the next core
// of the range, and after the range's last core the next camera starts at its first again. OK applies the
// ranges to `cameras`, in their order.
Dialog {
    id: dialog

    property var cameras: []
    property alias streamFrom: streamFrom
    property alias streamTo: streamTo
    property alias thumbnailFrom: thumbnailFrom
    property alias thumbnailTo: thumbnailTo
    property alias saveFrom: saveFrom
    property alias saveTo: saveTo

    // A range whose end lies below its start gives every camera the start.
    function applyAffinity(list) {
        var next = [streamFrom.value, thumbnailFrom.value, saveFrom.value]
        var from = [streamFrom.value, thumbnailFrom.value, saveFrom.value]
        var to = [streamTo.value, thumbnailTo.value, saveTo.value]
        for (var i = 0; i < list.length; ++i) {
            var info = list[i].info
            info.streamCpu = next[0]
            info.thumbnailCpu = next[1]
            info.saveCpu = next[2]
            for (var k = 0; k < 3; ++k) {
                next[k] += 1
                if (next[k] > to[k])
                    next[k] = from[k]
            }
        }
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: "CPU Affinity"
    standardButtons: Dialog.Ok | Dialog.Cancel
    onAccepted: applyAffinity(cameras)

    component RangeBox: SpinBox {
        editable: true
        from: 0
        to: 99
        value: 0
        Layout.preferredWidth: 140
    }
    component TypeLabel: Label {
        color: Style.textcolor
        Layout.preferredWidth: 150
    }
    component BoundLabel: Label {
        color: Style.textcolor
    }

    ColumnLayout {
        spacing: 8

        Label {
            Layout.maximumWidth: 520
            text: "Sets the CPU affinity of each processing type for multiple cameras. Each camera takes the next "
                  + "core of its range, and after the last core of a range the next camera starts again at its first."
            wrapMode: Text.WordWrap
            color: Style.textcolor
        }
        GridLayout {
            columns: 5
            columnSpacing: 6

            TypeLabel { text: "Stream CPU: " }
            BoundLabel { text: "From" }
            RangeBox { id: streamFrom; objectName: "streamFrom" }
            BoundLabel { text: " To " }
            RangeBox { id: streamTo; objectName: "streamTo" }

            TypeLabel { text: "Image Preview CPU: " }
            BoundLabel { text: "From" }
            RangeBox { id: thumbnailFrom; objectName: "thumbnailFrom" }
            BoundLabel { text: " To " }
            RangeBox { id: thumbnailTo; objectName: "thumbnailTo" }

            TypeLabel { text: "Recording CPU: " }
            BoundLabel { text: "From" }
            RangeBox { id: saveFrom; objectName: "saveFrom" }
            BoundLabel { text: " To " }
            RangeBox { id: saveTo; objectName: "saveTo" }
        }
    }
}
