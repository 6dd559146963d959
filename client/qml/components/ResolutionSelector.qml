import QtQuick 2.15
import QtQuick.Controls 2.15

// Picks an image decimation factor: "Full" (0) to "1/256" (4). Starts on `initialValue` (the first entry
// when no entry has it) and reports only what the user picks.
ComboBox {
    id: selector

    property int initialValue: 0
    signal resolutionSelected(int value)

    textRole: "text"
    valueRole: "value"
    model: [
        { text: "Full", value: 0 },
        { text: "1/4", value: 1 },
        { text: "1/16", value: 2 },
        { text: "1/64", value: 3 },
        { text: "1/256", value: 4 }
    ]

    Component.onCompleted: currentIndex = Math.max(0, indexOfValue(initialValue))
    onActivated: resolutionSelected(currentValue)
}
