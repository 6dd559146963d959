import QtQuick 2.15

// A square coloured by a severity level (the values of vela::StatusSeverityLevel::Level).
Rectangle {
    readonly property int statusError: 0
    readonly property int statusWarning: 1
    readonly property int statusAcceptable: 2
    property int severityLevel: 3 // not available

    implicitWidth: 12
    implicitHeight: 12
    color: severityLevel === statusError ? Style.errorColor
         : severityLevel === statusWarning ? Style.warningColor
         : severityLevel === statusAcceptable ? Style.acceptColor : "transparent"
}
