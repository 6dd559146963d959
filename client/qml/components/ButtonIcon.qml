import QtQuick 2.15

// An image centred in its parent, such as the icon of a button.
Image {
    property alias imageSource: icon.source

    id: icon
    anchors.centerIn: parent
    fillMode: Image.PreserveAspectFit
}
