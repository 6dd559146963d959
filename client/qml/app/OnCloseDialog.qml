import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// Asks, before the application closes, whether to save the system configuration. A take that records is
// answered for first, on its own (TakeCloseDialog); the window then closes once the take has ended.
Popup {
    id: dialog

    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.NoAutoClose
    padding: 2 * Style.standardMargin

    ColumnLayout {
        spacing: Style.standardMargin

        InfoText {
            id: question
            objectName: "configurationQuestion"
            text: qsTr("Would you like to save changes made to the system configuration before exiting?")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight

            Button {
                text: qsTr("Yes")
                implicitHeight: 45
                icon.source: "qrc:/resources/images/save_white_36dp.svg"
                icon.color: Style.acceptColor
                onClicked: {
                    // The application closes whatever the save answers; a failure is in the log view.
                    lumoraBackEnd.saveSystemInfo()
                    closeHandler.closeAuthorized()
                }
            }
            Button {
                text: qsTr("No")
                implicitHeight: 45
                icon.source: "qrc:/resources/images/clear_white_36dp.svg"
                icon.color: Style.errorColor
                onClicked: closeHandler.closeAuthorized()
            }
            Button {
                text: qsTr("Cancel")
                implicitHeight: 45
                onClicked: dialog.close()
            }
        }
    }
}
