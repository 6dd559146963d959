import QtQuick 2.15
import "../components"

// The time of a recording in tenths of seconds: with synchronised cameras it first counts down to the
// common start ("-" and the time left), then up from it ("+ " and the time since).
Text {
    id: root

    property int tenths: 0
    property bool countingDown: false
    readonly property bool running: ticker.running

    // "HH:MM:SS.mmm" of a count of tenths of seconds.
    function timeText(count) {
        const pad = (value, width) => String(value).padStart(width, "0")
        const milliseconds = Math.abs(count) * 100
        const hours = Math.floor(milliseconds / 3600000)
        const minutes = Math.floor(milliseconds / 60000) % 60
        const seconds = Math.floor(milliseconds / 1000) % 60
        return pad(hours, 2) + ":" + pad(minutes, 2) + ":" + pad(seconds, 2) + "." + pad(milliseconds % 1000, 3)
    }

    function show() {
        text = (countingDown ? "-" : "+ ") + timeText(tenths)
    }

    // Starts the clock `seconds` before the recording's start (0: counts up at once).
    function startCountDown(seconds) {
        tenths = Math.max(0, Math.round(seconds * 10))
        countingDown = tenths > 0
        ticker.start()
        show()
    }

    function reset() {
        tenths = 0
        countingDown = false
        if (ticker.running) {
            ticker.stop()
            show()
        }
    }

    text: "-" + timeText(0)
    color: Style.textcolor
    font.bold: true
    font.pixelSize: 16
    font.family: "monospace"

    Timer {
        id: ticker
        interval: 100
        repeat: true
        onTriggered: {
            root.show()
            if (root.countingDown) {
                root.tenths -= 1
                if (root.tenths <= 0)
                    root.countingDown = false
            } else {
                root.tenths += 1
            }
        }
    }
}
