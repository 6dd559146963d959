import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// A dialog's title used as its header. Panels' titles are often the whole question, too long for one line
// of the dialog, so it wraps.
Label {
    wrapMode: Text.WordWrap
    padding: 24
    bottomPadding: 8
    font.pixelSize: 18
    font.bold: true
    color: Style.textcolor
}
