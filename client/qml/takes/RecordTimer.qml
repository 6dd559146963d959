import QtQuick 2.15
import "../components"

// The time of a recording in tenths of seconds: with synchronised cameras it first counts down to the
// common start ("-" and the time left), then up from it ("+ " and the time since).
Text {
    id: root

    // Whole tenths of a second to the common start while counting down, since it while counting up.
    property int tenths: 0
    property bool countingDown: false
    readonly property bool running: ticker.running
    // The common start on the wall clock (ms since the epoch). The time shown is read from the wall clock, not
    // counted in ticks: a Timer follows Qt Quick's animation clock, which runs fast where frames are not paced
    // by the display and falls behind while the window is busy.
    property double startMs: 0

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

    function update() {
        const sinceStart = Date.now() - startMs
        countingDown = sinceStart < 0
        tenths = countingDown ? Math.ceil(-sinceStart / 100) : Math.floor(sinceStart / 100)
        show()
    }

    // Starts the clock `seconds` before the recording's start (0: counts up at once).
    function startCountDown(seconds) {
        startMs = Date.now() + Math.max(0, Math.round(seconds * 10)) * 100
        ticker.start()
        update()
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

    // Twice a tenth, so that a tick a little late still shows every tenth.
    Timer {
        id: ticker
        interval: 50
        repeat: true
        onTriggered: root.update()
    }
}
