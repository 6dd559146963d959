import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// A panel's confirmation of an action that destroys data: OK can be used only after the count.
TimerDialog {
    id: dialog

    property alias question: body.question
    property alias questionColor: body.questionColor
    property alias lines: body.lines

    parent: Overlay.overlay
    width: Math.min(520, parent ? parent.width - 40 : 520)
    header: DialogTitle {
        text: dialog.title
    }

    ConfirmBody {
        id: body
        width: dialog.availableWidth
        questionColor: Style.errorColor
    }
}
