import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import Qt.labs.platform 1.1 as Platform
import "../../components"

// One row that shows and edits one task parameter: its name, and an editor chosen by its type.
RowLayout {
    id: root

    // The parameter shown; owned by its task.
    property var parameter: null
    // The editor made for the parameter's type; null without a parameter.
    readonly property alias editor: editorLoader.item

    spacing: Style.standardMargin

    InfoText {
        id: nameText
        objectName: "parameterName"
        text: root.parameter ? "<b>" + root.parameter.name + ":</b>" : ""
        textFormat: Text.RichText
        font.pixelSize: 13
        Layout.alignment: Qt.AlignVCenter

        MouseArea {
            id: nameHover
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        ToolTip.visible: nameHover.containsMouse && root.parameter !== null && root.parameter.tooltip !== ""
        ToolTip.text: root.parameter ? root.parameter.tooltip : ""
    }

    Loader {
        id: editorLoader
        objectName: "editorLoader"
        Layout.fillWidth: true
        sourceComponent: {
            if (!root.parameter)
                return null
            switch (root.parameter.type) {
            case TaskParameter.STRING: return stringEditor
            case TaskParameter.FLOAT32: return floatEditor
            case TaskParameter.INT32: return intEditor
            case TaskParameter.BOOL: return boolEditor
            case TaskParameter.OPTIONS: return optionsEditor
            case TaskParameter.FILEPATH: return filePathEditor
            default: return null
            }
        }
    }

    Component {
        id: stringEditor
        TextField {
            objectName: "stringEditor"
            selectByMouse: true
            text: root.parameter.valStr
            onEditingFinished: root.parameter.valStr = text
        }
    }
    Component {
        id: floatEditor
        TextField {
            id: floatField
            objectName: "floatEditor"
            function show() { text = root.parameter.valFloat.toFixed(3) }

            selectByMouse: true
            // Plain decimals with at most three places: what the field shows is what is stored.
            validator: DoubleValidator { decimals: 3; notation: DoubleValidator.StandardNotation; locale: "C" }
            Component.onCompleted: show()
            onEditingFinished: {
                var value = parseFloat(text)
                if (!isNaN(value))
                    root.parameter.valFloat = value
                show()
            }
            Connections {
                target: root.parameter
                function onValChanged() { if (!floatField.activeFocus) floatField.show() }
            }
        }
    }
    Component {
        id: intEditor
        TextField {
            id: intField
            objectName: "intEditor"
            function show() { text = String(root.parameter.valInt) }

            selectByMouse: true
            validator: IntValidator {}
            Component.onCompleted: show()
            onEditingFinished: {
                var value = parseInt(text, 10)
                if (!isNaN(value))
                    root.parameter.valInt = value
                show()
            }
            Connections {
                target: root.parameter
                function onValChanged() { if (!intField.activeFocus) intField.show() }
            }
        }
    }
    Component {
        id: boolEditor
        CheckBox {
            objectName: "boolEditor"
            checked: root.parameter.valBool
            onToggled: root.parameter.valBool = checked
        }
    }
    Component {
        id: optionsEditor
        ComboBox {
            id: combo
            objectName: "optionsEditor"
            model: root.parameter.options
            // Read again with a new option list too: the list's reset of the index is no choice of the
            // operator's, so the stored value is shown again rather than overwritten.
            currentIndex: root.parameter.options.length >= 0 ? root.parameter.selectedOptionIdx : -1
            displayText: root.parameter.selectedOptionStr
            delegate: MenuItem {
                width: combo.popup.width
                text: root.parameter.getOptionStr(modelData)
                highlighted: combo.highlightedIndex === index
            }
            onActivated: {
                var options = root.parameter.options
                root.parameter.valOption = index < 0 || index >= options.length ? null : options[index]
            }
        }
    }
    Component {
        id: filePathEditor
        RowLayout {
            objectName: "filePathEditor"
            property alias field: pathField
            property alias dialog: fileDialog
            spacing: 0

            TextField {
                id: pathField
                objectName: "pathField"
                Layout.fillWidth: true
                selectByMouse: true
                text: root.parameter.valFilePathStr
                onEditingFinished: root.parameter.valFilePathStr = text
            }
            ToolButton {
                objectName: "folderButton"
                icon.source: "qrc:/resources/images/folder_white_36dp.svg"
                onClicked: fileDialog.open()
            }
            Platform.FileDialog {
                id: fileDialog
                title: "Choose a path for parameter '%1'".arg(root.parameter.name)
                fileMode: Platform.FileDialog.OpenFile
                onAccepted: root.parameter.setValFilePathUrl(file)
            }
        }
    }
}
