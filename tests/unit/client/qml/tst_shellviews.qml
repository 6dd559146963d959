import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/qml/app"
import "qrc:/qml/components"
import LumoraPro 1.0

// The shell's own views with stand-ins for the back end and the settings where a test must see the calls.
Item {
    id: root
    width: 1280
    height: 720

    QtObject {
        id: configStub
        property int ptpGateTimeOffset: 5
        property var calls: []
        function getDiskUsageWarningThreshold() { return 0.5 }
        function getDiskUsageErrorThreshold() { return 0.9 }
        function setDiskUsageThreshold(warning, error) { calls.push([warning, error]) }
        function getMemoryUsageWarningThreshold() { return 0.8 }
        function getMemoryUsageErrorThreshold() { return 0.9 }
        function setMemoryUsageThreshold(warning, error) {}
        function getCpuUsageWarningThreshold() { return 0.8 }
        function getCpuUsageErrorThreshold() { return 0.9 }
        function setCpuUsageThreshold(warning, error) {}
        function getPtpUsOffsetWarningThreshold() { return 3 }
        function getPtpUsOffsetErrorThreshold() { return 10 }
        function setPtpUsOffsetThreshold(warning, error) {}
        function getCamTemperatureWarningThreshold() { return 70 }
        function getCamTemperatureErrorThreshold() { return 80 }
        function setCamTemperatureThreshold(warning, error) {}
        function getNicTemperatureWarningThreshold() { return 90 }
        function getNicTemperatureErrorThreshold() { return 95 }
        function setNicTemperatureThreshold(warning, error) {}
    }

    QtObject {
        id: backEndStub
        property var config: configStub
        property string applicationVersion: "0.1.32"
        property bool saveResult: true
        property int saves: 0
        function saveSystemInfo() { ++saves; return saveResult }
        function exportSystemInfo(url) { return true }
        function importSystemInfo(url) { return true }
    }

    QtObject {
        id: recordingStub
        property int starts: 0
        property int stops: 0
        function startAllStreaming() { ++starts }
        function stopAllStreaming() { ++stops }
    }

    QtObject {
        id: recordingManagerStub
        property int recordingState: 2 // StartedRecording
        property int stops: 0
        function stopRecording() { ++stops; recordingState = 1 } // StoppingRecording
    }

    Component { id: settingsViewComponent; ApplicationSettingsView { backEnd: backEndStub } }
    Component { id: closeDialogComponent; OnCloseDialog {} }
    Component { id: takeCloseDialogComponent; TakeCloseDialog { manager: recordingManagerStub } }
    SignalSpy { id: takeAnsweredSpy; signalName: "takeAnswered" }
    Component { id: hostKeyDialogComponent; SshHostKeyDialog { server: serverStub } }

    QtObject {
        id: serverStub
        property var answers: []
        function trustSshHostKey(fingerprint) { answers.push("trust " + fingerprint) }
        function refuseSshHostKey() { answers.push("refuse") }
    }
    Component { id: thresholdMenuComponent; ThresholdSettingsMenu { config: configStub } }
    Component { id: framerateComponent; FramerateSelector {} }
    Component { id: resolutionComponent; ResolutionSelector {} }

    SignalSpy { id: framerateSpy; signalName: "framerateSelected" }
    SignalSpy { id: resolutionSpy; signalName: "resolutionSelected" }
    SignalSpy { id: importAcceptedSpy; signalName: "accepted" }

    TestCase {
        name: "ShellViews"
        when: windowShown

        function cleanup() {
            configStub.calls = []
            configStub.ptpGateTimeOffset = 5
            backEndStub.saves = 0
            recordingStub.starts = 0
            recordingStub.stops = 0
            serverStub.answers = []
        }

        // What the views ask of the real back end, as QML sees it.
        // The configuration question is the close dialog's one question: no word of a take in it, whether a
        // take records or not (the take has a question of its own, asked before).
        function test_closeQuestionIsAboutTheConfigurationOnly() {
            var dialog = createTemporaryObject(closeDialogComponent, root)
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "configurationQuestion").text,
                    "Would you like to save changes made to the system configuration before exiting?")
            var texts = []
            var collect = function (item) {
                if (item.text !== undefined && item.visible)
                    texts.push(String(item.text))
                for (var i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(dialog.contentItem)
            verify(texts.every(t => t.toLowerCase().indexOf("take") < 0), texts.join(" | "))
            dialog.close()
        }

        // During a take the take is answered for first and alone: "Stop Take" stops it once and hands on to
        // the configuration question; "Keep Recording" stops nothing and asks nothing more; a take that ends
        // while the question is open hands on as well.
        function test_takeQuestionComesFirstAndAlone_data() {
            return [
                { tag: "stop take", button: "stopTakeButton", stops: 1, answered: 1 },
                { tag: "keep recording", button: "keepRecordingButton", stops: 0, answered: 0 },
                { tag: "take ends by itself", button: "", stops: 0, answered: 1 },
            ]
        }
        function test_takeQuestionComesFirstAndAlone(data) {
            recordingManagerStub.recordingState = 2
            recordingManagerStub.stops = 0
            var dialog = createTemporaryObject(takeCloseDialogComponent, root)
            takeAnsweredSpy.target = dialog
            takeAnsweredSpy.clear()
            verify(dialog.recording)
            dialog.open()
            tryCompare(dialog, "opened", true)
            verify(findChild(dialog.contentItem, "takeQuestionTitle").text.indexOf("A take is being recorded") === 0)
            var texts = findChild(dialog.contentItem, "takeQuestion").text
            verify(texts.indexOf("system configuration") < 0, texts)
            if (data.tag === "stop take") {
                waitForRendering(dialog.contentItem)
                grabImage(root).save(testOutputDir + "/close-take-question.png")
            }
            if (data.button !== "") {
                var button = findChild(dialog.contentItem, data.button)
                waitForItemPolished(button)
                mouseClick(button)
            } else {
                recordingManagerStub.recordingState = 0 // StoppedRecording
            }
            tryCompare(dialog, "visible", false)
            compare(recordingManagerStub.stops, data.stops)
            compare(takeAnsweredSpy.count, data.answered)
            // The stopping take's own end later is no second answer.
            recordingManagerStub.recordingState = 0
            compare(takeAnsweredSpy.count, data.answered)
        }

        // The host-key question answers its server once: trusting with the fingerprint it showed, refusing
        // without one; a changed key offers only the refusal.
        function test_hostKeyQuestionAnswersItsServer_data() {
            return [
                { tag: "trust", changed: false, button: "trustButton", answer: "trust SHA256:abc" },
                { tag: "refuse", changed: false, button: "refuseButton", answer: "refuse" },
                { tag: "changed key", changed: true, button: "refuseButton", answer: "refuse" },
            ]
        }
        function test_hostKeyQuestionAnswersItsServer(data) {
            var dialog = createTemporaryObject(hostKeyDialogComponent, root,
                                               { host: "10.1.2.3", fingerprint: "SHA256:abc",
                                                 changed: data.changed })
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "trustButton").visible, !data.changed)
            var button = findChild(dialog.contentItem, data.button)
            waitForItemPolished(button)
            mouseClick(button)
            compare(serverStub.answers, [data.answer])
            tryCompare(dialog, "visible", false)
        }

        function test_backEndAnswersTheViews() {
            compare(lumoraBackEnd.applicationVersion, "0.1.32")
            compare(lumoraBackEnd.getQcmItemDataRoleEnum(), 257)
            compare(lumoraBackEnd.velaIsLinux, true)
            compare(lumoraBackEnd.isPipelineAvailable(), false)
            compare(lumoraBackEnd.isReconAvailable(), false)
            compare(lumoraBackEnd.recording.recordingState, RecordingManager.StoppedRecording)
            verify(lumoraBackEnd.serverlist.servers !== null)
            compare(lumoraBackEnd.serverlist.servers.length, 0)
        }

        // Warning 95 over an error of 90 lifts the error with it; the setter gets fractions, once per change.
        function test_thresholdPairing() {
            var menu = createTemporaryObject(thresholdMenuComponent, root)
            var disk = findChild(menu, "settingDiskUsage")
            verify(disk !== null)
            compare(disk.warningValue, 50)
            compare(disk.errorValue, 90)
            compare(configStub.calls.length, 0) // building it reports nothing

            findChild(disk, "warningSlider").value = 95
            compare(configStub.calls.length, 1)
            fuzzyCompare(configStub.calls[0][0], 0.95, 1e-9)
            fuzzyCompare(configStub.calls[0][1], 0.95, 1e-9)

            findChild(disk, "errorSlider").value = 40
            compare(disk.warningValue, 40)
            fuzzyCompare(configStub.calls[1][0], 0.40, 1e-9)
            fuzzyCompare(configStub.calls[1][1], 0.40, 1e-9)
        }

        // A typed value is rounded to the step before it is set.
        function test_typedThresholdIsRounded() {
            var menu = createTemporaryObject(thresholdMenuComponent, root)
            var ptp = findChild(menu, "settingPtpUsOffset")
            var field = findChild(ptp, "warningField")
            field.text = "4.6"
            field.editingFinished()
            compare(ptp.warningValue, 4.5)
        }

        function test_ptpGateOffsetRange_data() {
            return [
                { tag: "0", text: "0", accepted: false },
                { tag: "21", text: "21", accepted: false },
                { tag: "1", text: "1", accepted: true },
                { tag: "20", text: "20", accepted: true }
            ]
        }
        function test_ptpGateOffsetRange(data) {
            var view = createTemporaryObject(settingsViewComponent, root)
            view.settingsMenu.open()
            tryCompare(view.settingsMenu, "opened", true)
            var field = view.ptpGateField
            compare(field.text, "5") // refilled from the settings when the menu opens
            field.forceActiveFocus()
            field.text = data.text
            compare(Qt.colorEqual(field.color, data.accepted ? Style.acceptColor : Style.textcolor), true)
            keyClick(Qt.Key_Return)
            compare(configStub.ptpGateTimeOffset, data.accepted ? Number(data.text) : 5)
        }

        function test_saveTooltipTellsTheResult_data() {
            return [
                { tag: "saved", result: true, text: "Hardware configuration saved", color: Style.acceptColor },
                { tag: "failed", result: false, text: "Problem saving hardware configuration, see the log",
                  color: Style.errorColor }
            ]
        }
        function test_saveTooltipTellsTheResult(data) {
            backEndStub.saveResult = data.result
            var view = createTemporaryObject(settingsViewComponent, root)
            mousePress(findChild(view, "saveButton"))
            mouseRelease(findChild(view, "saveButton"))
            compare(backEndStub.saves, 1)
            tryCompare(view.saveResultTip, "visible", true)
            compare(view.saveResultTip.text, data.text)
            compare(Qt.colorEqual(view.saveResultTip.contentItem.color, data.color), true)
            compare(view.saveResultTip.contentItem.font.bold, true)
            tryCompare(view.saveResultTip, "visible", false, 3000) // gone after about a second
        }

        function test_cancelledImportWarningOpensNoDialog() {
            var view = createTemporaryObject(settingsViewComponent, root)
            importAcceptedSpy.target = view.importWarning
            importAcceptedSpy.clear()
            view.importWarning.open()
            tryCompare(view.importWarning, "opened", true)
            // Cancel as the user presses it, in the dialog's button box.
            var cancel = view.importWarning.standardButton(Dialog.Cancel)
            mouseClick(cancel)
            tryCompare(view.importWarning, "visible", false)
            // Only acceptance leads to the file dialog.
            compare(importAcceptedSpy.count, 0)
            compare(view.importFileDialog.visible, false)
        }

        function test_framerateSelectorStartsOnAKnownRate() {
            var selector = createTemporaryObject(framerateComponent, root, { initialValue: 25 })
            framerateSpy.target = selector
            framerateSpy.clear()
            compare(selector.currentText, "5")
            wait(0) // one event-loop turn, for a choice the selector would report on a queued call
            compare(framerateSpy.count, 0)
            selector.currentIndex = 4
            compare(framerateSpy.count, 1)
            compare(framerateSpy.signalArguments[0][0], 30)

            var known = createTemporaryObject(framerateComponent, root, { initialValue: 15 })
            compare(known.currentText, "15")
        }

        function test_resolutionSelector() {
            var selector = createTemporaryObject(resolutionComponent, root, { initialValue: 3 })
            resolutionSpy.target = selector
            resolutionSpy.clear()
            compare(selector.currentText, "1/64")
            compare(resolutionSpy.count, 0)
            var unknown = createTemporaryObject(resolutionComponent, root, { initialValue: 9 })
            compare(unknown.currentText, "Full")
        }

        // Playback and live streams do not run together: entering Playback stops the streams, leaving it
        // starts them; other tab changes touch neither.
        function test_tabStreamingRule() {
            var component = Qt.createComponent("qrc:/qml/app/main.qml")
            compare(component.status, Component.Ready, component.errorString())
            var main = createTemporaryObject(component, root)
            main.recordingView = recordingStub
            var tabs = main.tabBar
            compare(tabs.currentIndex, 2)
            verify(tabs.itemAt(3).enabled) // the recording manager is stopped

            tabs.currentIndex = 3
            compare(recordingStub.stops, 1)
            compare(recordingStub.starts, 0)
            tabs.currentIndex = 2
            compare(recordingStub.starts, 1)
            tabs.currentIndex = 0
            tabs.currentIndex = 1
            compare(recordingStub.starts, 1)
            compare(recordingStub.stops, 1)
        }

        // While a recording runs, the Playback tab cannot be chosen.
        function test_playbackTabOnlyWhenStopped() {
            var main = createTemporaryObject(Qt.createComponent("qrc:/qml/app/main.qml"), root)
            main.recordingView = recordingStub
            main.recordingManager = recordingManagerStub
            var playback = main.tabBar.itemAt(3)
            // The tab bar scrolls to its current tab first.
            tryVerify(function () {
                var list = main.tabBar.contentItem
                return list.highlightItem && list.currentItem && list.highlightItem.x === list.currentItem.x
                        && !list.moving
            })
            waitForRendering(main)
            verify(!playback.enabled)
            mouseClick(playback)
            compare(main.tabBar.currentIndex, 2)
            compare(recordingStub.stops, 0)
            recordingManagerStub.recordingState = 0 // StoppedRecording
            verify(playback.enabled)
            mouseClick(playback)
            compare(main.tabBar.currentIndex, 3)
            compare(recordingStub.stops, 1)
        }
    }
}
