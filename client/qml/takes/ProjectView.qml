import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// The record database: loading and creating projects, the export location, and one block per loaded project.
Rectangle {
    id: root

    property var database: lumoraBackEnd.recordDatabase
    readonly property int rowHeight: 35
    readonly property int contentWidth: Math.max(720, Math.min(width - 2 * Style.standardMargin, 1400))
    // At least one character, and not only blanks.
    readonly property var nonBlankPattern: /^(?!\s*$).+/

    color: Style.controlsBg

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: Style.standardMargin
        spacing: Style.standardMargin

        RowLayout {
            id: topRow
            Layout.preferredWidth: root.contentWidth
            Layout.maximumWidth: root.contentWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: root.rowHeight + 10
            spacing: Style.standardMargin

            InfoText { text: "Load project: " }
            ComboBox {
                id: loadCombo
                objectName: "loadProjectCombo"
                model: root.database.unloadedProjectNames
                enabled: count > 0
                // With nothing left to load the box says why it is empty rather than showing nothing.
                displayText: count > 0 ? currentText
                           : root.database.loadedProjects.length > 0
                             ? qsTr("Loaded: %1").arg(root.database.loadedProjects.map(p => p.name).join(", "))
                             : qsTr("No project yet")
                Layout.preferredWidth: 200
            }
            ToolButton {
                objectName: "loadProjectButton"
                visible: loadCombo.currentIndex >= 0 && loadCombo.count > 0
                icon.source: "qrc:/resources/images/done_white_36dp.svg"
                onClicked: root.database.userLoadProject(loadCombo.currentText)
            }
            ButtonTextField {
                id: newProject
                objectName: "newProjectField"
                buttonImageSource: "qrc:/resources/images/add_white_36dp.svg"
                placeholderText: "Project Name"
                validator: RegularExpressionValidator { regularExpression: root.nonBlankPattern }
                refusal: qsTr("A project name may not be empty or only blanks")
                onValueEntered: root.database.userAddNewProject(newValue)
                Layout.preferredWidth: editButtonOn ? 220 : -1
            }
            Item { Layout.fillWidth: true }
            InfoText { text: "Export Path: " }
            InfoText {
                objectName: "exportPathText"
                visible: !exportPath.editButtonOn
                text: root.database.exportPath
                elide: Text.ElideLeft
                Layout.maximumWidth: 320
            }
            ButtonTextField {
                id: exportPath
                objectName: "exportPathField"
                placeholderText: "Export Path"
                originalTextValue: root.database.exportPath
                validator: RegularExpressionValidator { regularExpression: root.nonBlankPattern }
                refusal: qsTr("An export path may not be empty or only blanks")
                onValueEntered: root.database.exportPath = newValue
                Layout.preferredWidth: editButtonOn ? 320 : -1
            }
        }

        ScrollView {
            id: scroll
            objectName: "projectScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            Column {
                id: projects
                x: Math.max(0, (scroll.availableWidth - width) / 2)
                width: root.contentWidth
                spacing: Style.standardMargin
                bottomPadding: Style.standardMargin

                Repeater {
                    objectName: "projectBlocks"
                    model: root.database.loadedProjects
                    ProjectBlock {
                        objectName: "projectBlock_" + modelData.name
                        width: projects.width
                        project: modelData
                        database: root.database
                        rowHeight: root.rowHeight
                    }
                }
            }
        }
    }
}
