import QtQuick 2.15

// The collapse button of a split handle. Its arrow points the way a click moves the handle: toward
// `direction` while open, away from it while collapsed.
Rectangle {
    id: root

    property string direction: "left" // "left" or "right": the side the panel collapses to
    property bool collapsed: false
    readonly property bool pointsLeft: (direction === "left") !== collapsed

    signal clicked()

    width: 20
    height: 40
    radius: 3
    color: area.pressed ? Qt.lighter(Style.mainaccent, 1.3)
                        : area.containsMouse ? Qt.lighter(Style.mainaccent, 1.15) : Style.mainaccent

    onPointsLeftChanged: arrow.requestPaint()

    Canvas {
        id: arrow
        anchors.centerIn: parent
        width: 10
        height: 16
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = Style.mainbg
            ctx.lineWidth = 2.5
            ctx.beginPath()
            if (root.pointsLeft) {
                ctx.moveTo(width - 2, 2); ctx.lineTo(2, height / 2); ctx.lineTo(width - 2, height - 2)
            } else {
                ctx.moveTo(2, 2); ctx.lineTo(width - 2, height / 2); ctx.lineTo(2, height - 2)
            }
            ctx.stroke()
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
}
