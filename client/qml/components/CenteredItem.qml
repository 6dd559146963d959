import QtQuick 2.15

// A transparent wrapper of fixed height that centres its children vertically.
Item {
    default property alias content: inner.data

    implicitWidth: inner.childrenRect.width
    implicitHeight: Style.standardRowHeight

    Item {
        id: inner
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
