// Stand-in for the shell's style singleton: only the values the log view reads.
pragma Singleton
import QtQuick 2.15

QtObject {
    readonly property color textcolor: "white"
    readonly property color warningColor: "#FFC107"
    readonly property color errorColor: "#F44336"
    readonly property color highOpacity: "#30ffffff"
}
