import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// Puts a take or capture into the export queue; disabled, with the reason as its tooltip, while the chosen
// export format cannot be made from its recordings.
DisableableButton {
    id: root

    property bool supported: true

    reason: supported ? "" : "Export to selected format not supported for this recording."
    flat: true
    implicitWidth: Style.iconButtonWidth + 10
    icon.source: "qrc:/resources/images/output_white_36dp.svg"
    tooltip: "Add To Export Queue"
}
