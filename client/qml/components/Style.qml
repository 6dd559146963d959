pragma Singleton
import QtQuick 2.15
import "StyleValues.js" as Values

// Colours, sizes and input patterns every view takes.
QtObject {
    readonly property color mainbg: Values.mainbg
    readonly property color controlsBg: Values.controlsBg
    readonly property color mainaccent: Values.mainaccent
    readonly property color textcolor: Values.textcolor
    readonly property color highOpacity: "#30ffffff"
    readonly property color midOpacity: "#20ffffff"
    readonly property color lowOpacity: "#10ffffff"
    readonly property color accentHighOpacity: "#304CAF50"
    readonly property color acceptColor: Values.acceptColor
    readonly property color warningColor: Values.warningColor
    readonly property color errorColor: Values.errorColor

    readonly property int ipTextboxWidth: 100
    readonly property int ifaceNameComboBoxWidth: 100
    readonly property int iconButtonWidth: 40
    readonly property int standardRowHeight: 30
    readonly property int standardMargin: 8

    readonly property var unixUsernameRegExp: /^[a-z_]([a-z0-9_-]{0,31}|[a-z0-9_-]{0,30}\$)$/
    readonly property var windowsUsernameRegExp: /^[\S]+$/
    readonly property var ipRegExp: /^(([01]?[0-9]?[0-9]|2([0-4][0-9]|5[0-5]))\.){3}([01]?[0-9]?[0-9]|2([0-4][0-9]|5[0-5]))$/
    readonly property var subnetRegExp: /^(((255\.){3}(255|254|252|248|240|224|192|128|0+))|((255\.){2}(255|254|252|248|240|224|192|128|0+)\.0)|((255\.)(255|254|252|248|240|224|192|128|0+)(\.0+){2})|((255|254|252|248|240|224|192|128|0+)(\.0+){3}))$/
    // The alternation is grouped: ungrouped, anything starting with "/" ("/a/../b", "/a b") passed.
    readonly property var linuxFilePathRegExp: /^(\/|(\/[\w-]+)+)$/
    readonly property var windowsLetterDrive: /^[A-Z]$/
    readonly property var nonEmptyAlphaNumUnderscore: /^[a-zA-Z0-9_]+$/
}
