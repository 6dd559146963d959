import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/graph/panels"
import "qrc:/qml/components"

// Each kind of task parameter gets its own editor in its row, and what the operator enters is stored.
Rectangle {
    id: scene

    width: 500
    height: 300
    color: Style.controlsBg

    Component {
        id: rowComponent
        TaskParameterView {
            x: 10
            y: 10
            width: 460
        }
    }

    TestCase {
        name: "TaskParameterView"
        when: windowShown

        function makeRow(type, value) {
            var parameter = testControl.makeParameter(type, "Setting", value)
            var row = createTemporaryObject(rowComponent, scene, { "parameter": parameter })
            tryVerify(function () { return row.editor !== null })
            return row
        }
        function typeInto(field, text) {
            mouseClick(field)
            field.selectAll()
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
            keyClick(Qt.Key_Return)
        }

        // The text editors: what is typed is stored when editing finishes, and shown again as stored.
        function test_textEditors_data() {
            return [
                { tag: "float keeps three decimals", type: TaskParameter.FLOAT32, value: 1.5, shown: "1.500",
                  typed: "2.25", property: "valFloat", stored: 2.25, shownAfter: "2.250" },
                { tag: "float rounds to what is shown", type: TaskParameter.FLOAT32, value: 0, shown: "0.000",
                  typed: "-0.125", property: "valFloat", stored: -0.125, shownAfter: "-0.125" },
                { tag: "int", type: TaskParameter.INT32, value: 7, shown: "7",
                  typed: "-42", property: "valInt", stored: -42, shownAfter: "-42" },
                { tag: "string", type: TaskParameter.STRING, value: "old", shown: "old",
                  typed: "new text", property: "valStr", stored: "new text", shownAfter: "new text" },
                { tag: "file path", type: TaskParameter.FILEPATH, value: "/tmp/a.bin", shown: "/tmp/a.bin",
                  typed: "/data/model.onnx", property: "valFilePathStr", stored: "/data/model.onnx",
                  shownAfter: "/data/model.onnx" },
            ]
        }
        function test_textEditors(data) {
            var row = makeRow(data.type, data.value)
            var field = data.type === TaskParameter.FILEPATH ? row.editor.field : row.editor
            compare(field.text, data.shown)
            compare(findChild(row, "parameterName").text, "<b>Setting:</b>")
            typeInto(field, data.typed)
            compare(row.parameter[data.property], data.stored)
            compare(field.text, data.shownAfter)
        }

        // A float field takes no fourth decimal and no exponent: the keys are refused as they are typed.
        function test_floatRefusesMoreThanThreeDecimals() {
            var row = makeRow(TaskParameter.FLOAT32, 1)
            typeInto(row.editor, "3.14159")
            compare(row.parameter.valFloat.toFixed(3), "3.141")
            compare(row.editor.text, "3.141")
            typeInto(row.editor, "1e5")
            compare(row.parameter.valFloat, 15)
        }

        function test_fileChooserNamesTheParameter() {
            var row = makeRow(TaskParameter.FILEPATH, "")
            compare(row.editor.dialog.title, "Choose a path for parameter 'Setting'")
            verify(findChild(row, "folderButton") !== null)
        }

        function test_checkBoxWritesEveryChangeAndFollowsItsValue() {
            var row = makeRow(TaskParameter.BOOL, true)
            var box = row.editor
            verify(box.checked)
            mouseClick(box)
            compare(row.parameter.valBool, false)
            mouseClick(box)
            compare(row.parameter.valBool, true)
            // A value stored elsewhere is shown, also after the operator's clicks.
            row.parameter.valBool = false
            compare(box.checked, false)
            row.parameter.valBool = true
            compare(box.checked, true)
        }

        function test_comboBoxWritesTheChosenOption() {
            var row = makeRow(TaskParameter.OPTIONS, null)
            var box = row.editor
            compare(box.currentIndex, 1)
            compare(box.displayText, "Green")
            compare(row.parameter.valOption, 1)

            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            mouseClick(box.popup.contentItem.itemAtIndex(2))
            compare(row.parameter.valOption, 2)
            tryCompare(box, "displayText", "Blue")

            // A value stored elsewhere moves the box; none selects nothing.
            row.parameter.valOption = 0
            compare(box.currentIndex, 0)
            row.parameter.valOption = null
            compare(box.currentIndex, -1)
            // A new option list leaves the stored choice alone.
            row.parameter.valOption = 2
            testControl.replaceOptions(row.parameter)
            wait(0) // one event-loop turn, for a reset the box would make on a queued call
            compare(row.parameter.valOption, 2)
            compare(box.currentIndex, 2)
        }
    }
}
