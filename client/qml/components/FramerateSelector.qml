import QtQuick 2.15
import QtQuick.Controls 2.15

// Picks a display rate in frames per second. Starts on `initialValue` when the list has it (else on 5) and
// reports every later change of the selection, never the initial one.
ComboBox {
    id: selector

    property int initialValue: 5
    property bool started: false
    signal framerateSelected(int value)

    model: [5, 10, 15, 20, 30]

    Component.onCompleted: {
        currentIndex = Math.max(0, model.indexOf(initialValue))
        started = true
    }
    onCurrentIndexChanged: {
        if (started)
            framerateSelected(model[currentIndex])
    }
}
