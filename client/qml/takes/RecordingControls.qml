import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// The controls under the live view: which project and kind of capture the next recording is, its name, how
// many frames it takes, the record timer and the Start/Stop button.
Rectangle {
    id: root

    property var manager: lumoraBackEnd.recording
    property var database: lumoraBackEnd.recordDatabase
    property var selectedCamera: lumoraBackEnd.selectedCamera.camera
    // The project the next capture goes into: the one every tab shows, chosen here, on the Playback tab or
    // by loading a project.
    property var projectChoice: lumoraBackEnd.projectChoice
    readonly property var project: projectChoice.project
    readonly property bool stopped: manager.recordingState === RecordingManager.StoppedRecording
    readonly property bool pipelineAvailable: lumoraBackEnd.isPipelineAvailable()
    readonly property var captureType: calButton.checked ? RecordCapture.CALIBRATION_CAPTURE
                                     : bgButton.checked ? RecordCapture.BACKGROUND_CAPTURE
                                     : capButton.checked ? RecordCapture.PERFORMANCE_CAPTURE : undefined
    readonly property bool nameAcceptable: FolderNameRule.isSafeName(nameField.text)
    // Why Start is off while nothing records ("" when it is on): the operator reads it under the button.
    readonly property string startBlockedReason: !root.stopped ? ""
        : !root.project ? qsTr("Choose or create a project first")
        : !root.nameAcceptable ? FolderNameRule.hint
        : root.captureType === undefined ? qsTr("Choose CAL, BG or CAP")
        : ""
    property alias recordTimer: recordTimer
    property alias errorDialog: errorDialog

    function buttonText(state) {
        switch (state) {
        case RecordingManager.StoppedRecording: return root.pipelineAvailable ? qsTr("Start Pipeline") : qsTr("Start")
        case RecordingManager.StoppingRecording: return qsTr("Finishing...")
        case RecordingManager.StartedRecording: return qsTr("Stop")
        case RecordingManager.StartingRecording: return qsTr("Starting...")
        }
        console.assert(false, "Invalid recording state: " + state)
        return ""
    }

    function refreshSuggestedName() {
        if (root.captureType === undefined)
            nameField.text = ""
        else if (root.project)
            nameField.text = root.project.getNextRecordingName(root.captureType)
    }

    function selectProject(name) {
        const project = root.database.userGetProjectLoadIfNeeded(name)
        if (project)
            root.projectChoice.project = project
        root.syncProjectCombo()
    }

    function syncProjectCombo() {
        projectCombo.currentIndex = root.project ? projectCombo.find(root.project.name) : -1
    }

    // Background or calibration captures still on the servers, newest first.
    function choices(captures) {
        return captures.filter(capture => !capture.deleted).reverse()
    }

    function showError(message) {
        errorDialog.text = message
        errorDialog.open()
    }

    function startOrStop() {
        if (root.pipelineAvailable) {
            lumoraBackEnd.pipeline.startPipeline()
            return
        }
        if (!root.manager.startOrStop(root.project, root.captureType, nameField.text, backgroundCombo.chosen,
                                      calibrationCombo.chosen))
            root.showError(qsTr("Could not start recording, see log for details"))
    }

    color: Style.controlsBg
    implicitHeight: Math.max(settings.implicitHeight, rightColumn.implicitHeight) + 2 * Style.standardMargin

    onProjectChanged: {
        refreshSuggestedName()
        syncProjectCombo()
    }
    onCaptureTypeChanged: refreshSuggestedName()

    Connections {
        target: root.manager
        function onRecordingStateChanged() {
            const state = root.manager.recordingState
            if (state === RecordingManager.StoppedRecording || state === RecordingManager.StoppingRecording)
                recordTimer.reset()
        }
        function onGuiErrorMessageShow(errorMessage) { root.showError(errorMessage) }
        function onRecordingCountDownStarted(countDown) { recordTimer.startCountDown(countDown) }
    }
    Connections {
        target: root.project
        ignoreUnknownSignals: true
        function onChangeSuggestedName() { root.refreshSuggestedName() }
    }
    Connections {
        target: root.database
        // A new list of project files resets the combo box; the chosen project stays chosen.
        function onProjectFilesChanged() { Qt.callLater(root.syncProjectCombo) }
    }

    RowLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: Style.standardMargin
        spacing: 2 * Style.standardMargin

        // The settings of the next recording, wrapped into as many lines as the width needs.
        Flow {
            id: settings
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: Style.standardMargin

            RowLayout {
                spacing: Style.standardMargin

                InfoText { text: qsTr("Project: ") }
                ComboBox {
                    id: projectCombo
                    objectName: "projectCombo"
                    model: root.database.allProjectNames
                    currentIndex: -1
                    displayText: currentIndex < 0 ? qsTr("Select a project") : currentText
                    enabled: root.stopped
                    Layout.preferredWidth: 200
                    onActivated: root.selectProject(textAt(index))
                    Component.onCompleted: root.syncProjectCombo()
                }
                ToolButton {
                    id: newProjectToggle
                    objectName: "newProjectToggle"
                    checkable: true
                    enabled: root.stopped
                    text: checked ? "" : "+"
                    font.pixelSize: 20
                    icon.source: checked ? "qrc:/resources/images/clear_white_36dp.svg" : ""
                    ToolTip.visible: hovered
                    ToolTip.text: checked ? qsTr("Cancel") : qsTr("Create a new project")
                }
            }

            // The new project's name and its apply button: a row of their own, so that opening them moves
            // nothing else and wraps onto a new line when the width runs out.
            RowLayout {
                spacing: Style.standardMargin
                visible: newProjectToggle.checked

                TextField {
                    id: newProjectField
                    objectName: "newProjectField"
                    readonly property bool acceptable: text.trim().length > 0 && FolderNameRule.isSafeName(text)
                    visible: newProjectToggle.checked
                    placeholderText: qsTr("Project Name")
                    selectByMouse: true
                    color: acceptable || text.length === 0 ? Style.textcolor : Style.errorColor
                    Layout.preferredWidth: 180
                    // Why a typed name is refused (blank names are plainly so).
                    ToolTip.visible: !acceptable && text.trim().length > 0
                    ToolTip.text: FolderNameRule.hint
                    onVisibleChanged: {
                        if (visible)
                            forceActiveFocus()
                        else
                            clear()
                    }
                    onAccepted: applyProjectButton.clicked()
                }
                ToolButton {
                    id: applyProjectButton
                    objectName: "applyProjectButton"
                    visible: newProjectField.visible && newProjectField.acceptable
                    icon.source: "qrc:/resources/images/done_white_36dp.svg"
                    onClicked: {
                        const name = newProjectField.text
                        if (!newProjectField.acceptable)
                            return
                        if (root.database.userAddNewProject(name)) {
                            root.selectProject(name)
                            newProjectToggle.checked = false
                        } else {
                            projectErrorDialog.title = qsTr("Error. There is already a project called ") + name
                            projectErrorDialog.open()
                        }
                    }
                }
            }

            RowLayout {
                spacing: Style.standardMargin

                ButtonGroup { id: typeGroup; exclusive: true }
                ToolButton {
                    id: calButton
                    objectName: "calButton"
                    text: "CAL"
                    checkable: true
                    enabled: !!root.project && root.stopped
                    // Marked also while disabled, when the accent colour of a checked button is gone.
                    font.bold: checked
                    font.underline: checked
                    ButtonGroup.group: typeGroup
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Calibration")
                    Layout.preferredWidth: 50
                }
                ToolButton {
                    id: bgButton
                    objectName: "bgButton"
                    text: "BG"
                    checkable: true
                    enabled: !!root.project && root.stopped
                    // Marked also while disabled, when the accent colour of a checked button is gone.
                    font.bold: checked
                    font.underline: checked
                    ButtonGroup.group: typeGroup
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Background")
                    Layout.preferredWidth: 50
                }
                ToolButton {
                    id: capButton
                    objectName: "capButton"
                    text: "CAP"
                    checkable: true
                    checked: true
                    enabled: !!root.project && root.stopped
                    // Marked also while disabled, when the accent colour of a checked button is gone.
                    font.bold: checked
                    font.underline: checked
                    ButtonGroup.group: typeGroup
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Capture")
                    Layout.preferredWidth: 50
                }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    placeholderText: qsTr("Name (Optional)")
                    enabled: !!root.project && root.stopped
                    selectByMouse: true
                    color: root.nameAcceptable ? Style.textcolor : Style.errorColor
                    Layout.preferredWidth: 200
                }
            }

            RowLayout {
                spacing: Style.standardMargin
                visible: !!root.project && capButton.checked
                InfoText { text: qsTr("BG: ") }
                ComboBox {
                    id: backgroundCombo
                    objectName: "backgroundCombo"
                    property var captures: root.project ? root.choices(root.project.backgrounds) : []
                    // The capture chosen, or none when there is none to choose.
                    readonly property var chosen: currentIndex >= 0 && currentIndex < captures.length ? captures[currentIndex] : null
                    enabled: root.stopped
                    model: captures
                    textRole: "displayName"
                    displayText: count > 0 ? currentText : qsTr("None")
                    Layout.preferredWidth: 130
                }
            }

            RowLayout {
                spacing: Style.standardMargin
                visible: !!root.project && capButton.checked
                InfoText { text: qsTr("CAL: ") }
                ComboBox {
                    id: calibrationCombo
                    objectName: "calibrationCombo"
                    property var captures: root.project ? root.choices(root.project.calibrations) : []
                    // The capture chosen, or none when there is none to choose.
                    readonly property var chosen: currentIndex >= 0 && currentIndex < captures.length ? captures[currentIndex] : null
                    enabled: root.stopped
                    model: captures
                    textRole: "displayName"
                    displayText: count > 0 ? currentText : qsTr("None")
                    Layout.preferredWidth: 130
                }
            }

            RowLayout {
                spacing: Style.standardMargin

                InfoText { text: qsTr("Recording Mode") }
                ComboBox {
                    id: modeCombo
                    objectName: "modeCombo"
                    // In the order of the manager's modes: Continuous, MultiFrame, SingleFrame.
                    model: [qsTr("Continuous"), qsTr("Frame Burst"), qsTr("Single")]
                    enabled: root.stopped
                    Layout.preferredWidth: 150
                    onCurrentIndexChanged: root.manager.recordingMode = currentIndex
                    Component.onCompleted: root.manager.recordingMode = currentIndex
                }
            }

            RowLayout {
                spacing: Style.standardMargin
                visible: modeCombo.currentIndex === RecordingManager.MultiFrameRecording
                InfoText { text: qsTr("Frame Count") }
                TextField {
                    id: frameCountField
                    objectName: "frameCountField"
                    enabled: root.stopped
                    text: root.manager.multiFrameCount
                    validator: UIntValidator { bottom: 1 }
                    color: acceptableInput ? Style.textcolor : Style.errorColor
                    selectByMouse: true
                    Layout.preferredWidth: 80
                    onTextEdited: {
                        if (acceptableInput)
                            root.manager.multiFrameCount = parseInt(text)
                    }
                }
            }
        }

        ColumnLayout {
            id: rightColumn
            // At the panel's foot, which is the window's: the panel grows upward as the settings wrap, and
            // the button stays where the operator found it.
            Layout.alignment: Qt.AlignBottom | Qt.AlignRight
            spacing: 4

                InfoText {
                    Layout.alignment: Qt.AlignRight
                    id: cameraFrameCount
                    objectName: "cameraFrameCount"
                    // Keeps its line while no camera is selected, so the button below stays where it is.
                    opacity: root.selectedCamera ? 1 : 0
                    text: {
                        const camera = root.selectedCamera
                        if (!camera)
                            return ""
                        const status = camera.status
                        let count = camera.info.screenName + qsTr(" Frame Count ") + status.currentRecordSavedFrames
                        // A limited recording shows its goal; before the first recording there is none (0).
                        if (status.currentRecordFramesToSave !== status.continuousFramesToSave
                                && status.currentRecordFramesToSave !== 0)
                            count += "/" + status.currentRecordFramesToSave
                        return count
                    }
                }
                RecordTimer {
                    id: recordTimer
                    objectName: "recordTimer"
                    Layout.alignment: Qt.AlignRight
                }
                Button {
                    id: startStopButton
                    objectName: "startStopButton"
                    text: root.buttonText(root.manager.recordingState)
                    highlighted: root.manager.recordingState === RecordingManager.StartedRecording
                    enabled: !root.stopped || root.startBlockedReason === ""
                    Layout.alignment: Qt.AlignRight
                    Layout.preferredWidth: root.pipelineAvailable ? 130 : 100
                    onClicked: root.startOrStop()
                }
                InfoText {
                    id: startHint
                    objectName: "startHint"
                    Layout.alignment: Qt.AlignRight
                    // Its line is kept when empty, so the button does not move when the reason goes.
                    text: root.startBlockedReason === "" ? " " : root.startBlockedReason
                    color: Style.warningColor
                }
        }
    }

    Dialog {
        id: errorDialog
        objectName: "recordingErrorDialog"
        property alias text: errorText.text
        title: qsTr("Recording Error")
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok
        Label {
            id: errorText
            objectName: "recordingErrorText"
            wrapMode: Text.WordWrap
            // Long log lines wrap at a width of their own rather than widen the dialog past the window.
            width: Math.min(errorMetrics.advanceWidth + 1, 600)
        }
        TextMetrics {
            id: errorMetrics
            font: errorText.font
            text: errorText.text
        }
    }

    Dialog {
        id: projectErrorDialog
        objectName: "projectErrorDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok
    }
}
