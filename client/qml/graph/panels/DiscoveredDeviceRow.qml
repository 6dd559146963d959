import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// One discovered device of the server panel: its description and the button that adopts it (or formats it).
RowLayout {
    id: row

    property alias text: label.text
    property alias tooltip: button.tooltip
    property alias buttonEnabled: button.buttonEnabled
    property alias button: button
    property string iconSource: "qrc:/resources/images/add_white_36dp.svg"
    property bool busy: false

    signal triggered()

    spacing: Style.standardMargin

    InfoText {
        id: label
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    BusyIndicator {
        objectName: "busyIndicator"
        visible: row.busy
        running: row.busy
        Layout.preferredWidth: Style.standardRowHeight
        Layout.preferredHeight: Style.standardRowHeight
    }
    DisableableButton {
        id: button
        objectName: "actionButton"
        flat: true
        icon.source: row.iconSource
        // Dimmed while off: a set colour would otherwise hide that the device is busy.
        icon.color: buttonEnabled ? Style.textcolor : Qt.rgba(1, 1, 1, 0.3)
        Layout.preferredWidth: Style.iconButtonWidth
        Layout.preferredHeight: Style.iconButtonWidth
        onClicked: row.triggered()
    }
}
