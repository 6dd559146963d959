import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../../components"

// The header row of a device panel: the device's icon, its name in bold and, after it, its state in the
// state's colour. A long name gives way before the state does.
Rectangle {
    id: header

    property string iconName
    property string title
    property int titleElide: Text.ElideRight
    property string stateText
    property color stateColor: Style.textcolor
    property alias titleItem: titleText
    property alias stateItem: stateLabel

    implicitHeight: 40
    color: Style.highOpacity

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.standardMargin
        anchors.rightMargin: Style.standardMargin
        spacing: Style.standardMargin

        Image {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            sourceSize: Qt.size(24, 24)
            source: "qrc:/resources/images/" + header.iconName
        }
        // At its natural width while there is room; narrower, elided, when the name is too long.
        HeaderText {
            id: titleText
            objectName: "headerTitle"
            Layout.preferredWidth: implicitWidth
            Layout.minimumWidth: 40
            horizontalAlignment: Text.AlignLeft
            text: header.title
            elide: header.titleElide
        }
        Text {
            id: stateLabel
            objectName: "headerState"
            Layout.fillWidth: true
            Layout.minimumWidth: implicitWidth
            text: header.stateText
            color: header.stateColor
            font.pixelSize: 13
        }
    }
}
