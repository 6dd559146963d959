import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// The body of a panel's confirmation: a question (rich text) and, under it, one line per device concerned.
Column {
    id: body

    property string question
    property color questionColor: Style.textcolor
    // Each line: { "text": ..., "color": ... }.
    property var lines: []

    spacing: 4

    Label {
        objectName: "question"
        width: parent.width
        visible: text !== ""
        text: body.question
        textFormat: Text.RichText
        color: body.questionColor
        wrapMode: Text.WordWrap
    }
    Repeater {
        model: body.lines
        Label {
            width: body.width
            text: modelData.text
            color: modelData.color ? modelData.color : Style.textcolor
            wrapMode: Text.WordWrap
        }
    }
}
