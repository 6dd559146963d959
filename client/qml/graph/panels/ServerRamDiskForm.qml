import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// A new RAM disk of the server: a free drive letter on a Windows host, a label and a mount point on a Linux
// host, and its size. The fields are emptied on every press; the menu holding the form closes once the
// server reports the disk created.
Item {
    id: form

    property var serverModel: null
    readonly property var storageList: serverModel ? serverModel.storageDeviceList : null
    readonly property bool isUnix: serverModel !== null && serverModel.info.isUnix
    readonly property var letters: storageList ? storageList.availableLetterDrives : []
    // Held by name: each new list of free letters from the server would otherwise drop the choice.
    property string letter: ""
    readonly property bool acceptable: sizeField.acceptableInput
                                       && (isUnix ? labelField.acceptableInput && Style.linuxFilePathRegExp.test(mountField.text)
                                                  : letters.indexOf(letter) >= 0)

    property alias letterBox: letterBox
    property alias labelField: labelField
    property alias mountField: mountField
    property alias sizeField: sizeField
    property alias createButton: createButton

    signal created()

    function create() {
        if (!acceptable)
            return
        var size = parseInt(sizeField.text)
        if (isUnix) {
            storageList.userCreateRamDisk(labelField.text, mountField.text, size)
        } else {
            storageList.userCreateRamDisk(letter, letter + ":", size)
        }
        labelField.clear()
        mountField.clear()
        sizeField.clear()
        letter = ""
    }

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8

    Connections {
        target: form.storageList
        function onRamDiskCreated() { form.created() }
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Label {
            visible: !form.isUnix
            text: "Letter drive:"
            color: Style.textcolor
        }
        ComboBox {
            id: letterBox
            objectName: "letterBox"
            visible: !form.isUnix
            Layout.preferredWidth: 70
            model: form.letters
            currentIndex: form.letters.indexOf(form.letter)
            onActivated: form.letter = textAt(index)
        }
        TextField {
            id: labelField
            objectName: "labelField"
            visible: form.isUnix
            Layout.preferredWidth: 90
            placeholderText: "Label"
            selectByMouse: true
            validator: RegExpValidator { regExp: Style.nonEmptyAlphaNumUnderscore }
            color: acceptableInput ? Style.acceptColor : Style.errorColor
        }
        TextField {
            id: mountField
            objectName: "mountField"
            visible: form.isUnix
            Layout.preferredWidth: 120
            placeholderText: "Mount Point"
            selectByMouse: true
            color: Style.linuxFilePathRegExp.test(text) ? Style.acceptColor : Style.errorColor
        }
        TextField {
            id: sizeField
            objectName: "sizeField"
            Layout.preferredWidth: 90
            placeholderText: "Size in MB"
            selectByMouse: true
            validator: IntValidator { bottom: 1 }
            onAccepted: form.create()
        }
        PanelButton {
            id: createButton
            objectName: "createRamDiskButton"
            iconName: "done_white_36dp.svg"
            tooltip: form.isUnix ? "Create RAM disk" : "Create Ram Disk"
            enabled: form.acceptable
            onClicked: form.create()
        }
    }
}
