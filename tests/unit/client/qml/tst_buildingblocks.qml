import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/qml/components"

Item {
    id: root
    width: 800
    height: 600

    TimerDialog {
        id: timerDialog
        title: "Format the disk?"
    }

    SignalSpy { id: acceptedSpy; target: timerDialog; signalName: "accepted" }

    TestCase {
        name: "BuildingBlocks"
        when: windowShown

        function test_everyBlockLoads_data() {
            return ["PopupMenu", "TimerDialog", "DisableableButton", "ButtonTextField", "VerticalSplitView",
                    "ExpandCollapseButtonVertical", "SelectableExpandableHeader", "SideBarHeader", "HeaderText",
                    "InfoText", "Separator", "CenteredItem", "ButtonIcon", "StatusIndicatorSquare",
                    "StatusTableBaseCell", "StatusTableText", "StatusTableHeaderRow"].map(function (name) {
                return { tag: name, name: name }
            })
        }

        function test_everyBlockLoads(data) {
            var block = Qt.createQmlObject('import "qrc:/qml/components"; ' + data.name + ' {}',
                                           root, data.name)
            verify(block !== null)
            block.destroy()
        }

        function test_styleValues() {
            compare(Qt.colorEqual(Style.mainbg, "#061c2e"), true)
            compare(Qt.colorEqual(Style.mainaccent, "#ddea42"), true)
            compare(Style.iconButtonWidth, 40)
            verify(Style.ipRegExp.test("192.168.001.255"))
            verify(!Style.ipRegExp.test("192.168.1.256"))
            verify(Style.subnetRegExp.test("255.255.254.0"))
            verify(!Style.subnetRegExp.test("255.0.255.0"))
            verify(Style.unixUsernameRegExp.test("capture_user"))
            verify(!Style.unixUsernameRegExp.test("Capture"))
            for (const path of ["/", "/mnt/ram_disk", "/media/cap-1"])
                verify(Style.linuxFilePathRegExp.test(path), path)
            for (const path of ["", "mnt", "/mnt/../etc", "/mnt/a b", "/mnt/"])
                verify(!Style.linuxFilePathRegExp.test(path), path)
        }

        function test_timerDialogRestartsItsCount() {
            // The count is set as the dialog starts to show, before any event runs: a loaded machine may
            // take a second or more to finish the opening, and the count goes on meanwhile.
            timerDialog.open()
            compare(timerDialog.okButton.text, "(5) Ok")
            compare(timerDialog.okButton.enabled, false)
            tryCompare(timerDialog, "opened", true)
            // The count follows the wall clock, and a busy machine may take the whole five seconds to
            // finish the opening: any step from "(5)" shows it going on, and OK is greyed until the end.
            tryVerify(function() { return timerDialog.okButton.text !== "(5) Ok" }, 10000)
            verify(timerDialog.okButton.text === "Ok" || !timerDialog.okButton.enabled,
                   timerDialog.okButton.text)
            timerDialog.close()
            tryCompare(timerDialog, "visible", false)

            timerDialog.open()
            compare(timerDialog.okButton.text, "(5) Ok")
            compare(timerDialog.okButton.enabled, false)
            tryCompare(timerDialog, "opened", true)
            tryCompare(timerDialog.okButton, "text", "Ok", 15000)
            compare(timerDialog.okButton.enabled, true)
            mouseClick(timerDialog.okButton)
            compare(acceptedSpy.count, 1)
            tryCompare(timerDialog, "visible", false)
        }

        function test_statusIndicatorColours_data() {
            return [
                { tag: "error", level: 0, color: "#F44336" },
                { tag: "warning", level: 1, color: "#FFC107" },
                { tag: "acceptable", level: 2, color: "#4CAF50" },
                { tag: "not available", level: 3, color: "transparent" },
            ]
        }

        function test_statusIndicatorColours(data) {
            var square = createTemporaryQmlObject(
                        'import "qrc:/qml/components"; StatusIndicatorSquare { severityLevel: '
                        + data.level + ' }', root)
            compare(Qt.colorEqual(square.color, data.color), true)
        }

        function test_headerTogglesOnlyWhileExpandable() {
            var header = createTemporaryQmlObject(
                        'import "qrc:/qml/components"; SelectableExpandableHeader { width: 200; title: "Disks" }',
                        root)
            var clicks = createTemporaryQmlObject('import QtTest 1.15; SignalSpy { signalName: "clicked" }', root)
            clicks.target = header
            mouseClick(header)
            compare(header.expandPanel, false)
            compare(clicks.count, 1)

            header.expandable = true
            mouseClick(header)
            compare(header.expandPanel, true)
            header.expandable = false
            compare(header.expandPanel, false)

            header.headerEnabled = false
            mouseClick(header)
            compare(clicks.count, 2)
        }

        function test_buttonTextFieldEntersOnlyAcceptableInput() {
            var field = createTemporaryQmlObject(
                        'import QtQuick 2.15; import "qrc:/qml/components"; '
                        + 'ButtonTextField { originalTextValue: "12"; validator: IntValidator { bottom: 1; top: 20 } }',
                        root)
            var entered = createTemporaryQmlObject('import QtTest 1.15; SignalSpy { signalName: "valueEntered" }', root)
            entered.target = field
            field.editButtonOn = true
            field.textField.text = field.originalTextValue
            field.textField.forceActiveFocus()
            field.textField.text = "25"
            keyClick(Qt.Key_Return)
            compare(entered.count, 0)
            compare(field.editButtonOn, true)
            field.textField.text = "15"
            keyClick(Qt.Key_Return)
            compare(entered.count, 1)
            compare(entered.signalArguments[0][0], "15")
            compare(field.editButtonOn, false)
        }

        function test_headerRowWidths() {
            var even = createTemporaryQmlObject(
                        'import "qrc:/qml/components"; StatusTableHeaderRow { width: 300; titles: ["a", "b", "c"] }',
                        root)
            compare(even.widthOf(1), 100)
            var given = createTemporaryQmlObject(
                        'import "qrc:/qml/components"; StatusTableHeaderRow { titles: ["a", "b"]; cellWidths: [40, 90] }',
                        root)
            compare(given.widthOf(1), 90)
            compare(given.implicitWidth, 130)
        }
    }
}
