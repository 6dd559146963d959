import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/cameras"
import "qrc:/qml/components"

// The three tool panels as the camera-parameter side bar stacks them, beside the live thumbnail of the real
// server's selected colour camera, refreshed as the live view refreshes it; the pan and area buttons stand
// for the live view's mouse-mode group.
Rectangle {
    id: root
    width: 880
    height: 790
    color: Style.mainbg

    // The side bar's width, which the camera-parameter panel keeps between 350 and 450.
    property int panelWidth: 420
    readonly property var histogram: lumoraBackEnd.histogram
    readonly property var focusTool: lumoraBackEnd.focusTool
    readonly property var lut: lumoraBackEnd.lut

    ButtonGroup {
        id: mouseModes
    }

    Timer {
        interval: 100
        running: testCamera !== null
        repeat: true
        onTriggered: lumoraBackEnd.serverlist.updateAllThumbnails()
    }

    Row {
        x: 10
        y: 10
        spacing: 20

        Column {
            width: root.panelWidth
            spacing: 8

            Row {
                spacing: 8
                Button {
                    id: panButton
                    text: "Pan mode"
                    checkable: true
                    checked: true
                    enabled: lumoraBackEnd.config.groupsLocked
                    ButtonGroup.group: mouseModes
                    readonly property int selectionOverlayType: CThumbnailPainterLive.NO_REGION
                }
                Button {
                    text: "Area mode"
                    checkable: true
                    enabled: lumoraBackEnd.config.groupsLocked
                    ButtonGroup.group: mouseModes
                    readonly property int selectionOverlayType: CThumbnailPainterLive.ZOOM_REGION
                }
            }
            CThumbnailPainterLive {
                id: painter
                width: root.panelWidth
                height: 290
                cameraSerial: testCamera ? testCamera.info.serialNumber : ""
                title: testCamera ? testCamera.info.screenName : ""
                isSelected: testCamera ? testCamera.isSelected : false
                selectionType: mouseModes.checkedButton ? mouseModes.checkedButton.selectionOverlayType
                                                        : CThumbnailPainterLive.NO_REGION
                Component.onCompleted: {
                    if (testCamera)
                        lumoraBackEnd.registerThumbnailPainterLive(painter, testCamera)
                }
            }
            HistView {
                id: histView
                width: root.panelWidth
            }
        }

        Column {
            width: root.panelWidth
            spacing: 8

            FocusToolView {
                id: focusView
                width: root.panelWidth
                mouseButtonGroup: mouseModes
            }
            LutView {
                id: lutView
                width: root.panelWidth
            }
        }
    }

    Component {
        id: lonelyFocusView
        FocusToolView {}
    }

    SignalSpy {
        id: histogramData
        target: root.histogram
        signalName: "newDataAvailable"
    }
    SignalSpy {
        id: focusData
        target: root.focusTool
        signalName: "newDataAvailable"
    }
    SignalSpy {
        id: clearRoisSpy
        target: root.focusTool
        signalName: "clearRoiSignal"
    }
    SignalSpy {
        id: gammaWrites
        target: root.lut
        signalName: "gammaChanged"
    }
    SignalSpy {
        id: lutSent
        target: root.lut
        signalName: "sendLutToCameras"
    }

    TestCase {
        name: "ToolViews"
        when: windowShown

        function setExpanded(view, headerName, expanded) {
            if (view.expanded !== expanded) {
                mouseClick(findChild(view, headerName))
                // Laid out anew before the next click aims at a control.
                waitForRendering(root)
            }
            compare(view.expanded, expanded)
        }

        function collapseAll() {
            setExpanded(histView, "histogramHeader", false)
            setExpanded(focusView, "focusToolHeader", false)
            setExpanded(lutView, "lutHeader", false)
        }

        // No result for `spy` in a second. The histogram's results under way when its panel closed (the image
        // being computed and one waiting) may still land first, late on a loaded machine, so the quiet second
        // is counted from the first half second without one.
        function verifyQuiet(spy) {
            var settled = false
            for (var i = 0; i < 10 && !settled; ++i) {
                spy.clear()
                // Half a second without a result: what was under way has landed.
                wait(500)
                settled = spy.count === 0
            }
            verify(settled, "results kept coming after the panel closed")
            // The quiet second itself.
            wait(1000)
            compare(spy.count, 0)
        }

        // A click close to the spot of one just before it, in less than the double-click interval, is at
        // times taken for the second half of a double click, which buttons do not take as a click.
        function clickAgain(item) {
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(item)
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
            keyClick(Qt.Key_Return)
        }

        function largestY(series) {
            var largest = 0
            for (var i = 0; i < series.count; ++i)
                largest = Math.max(largest, series.at(i).y)
            return largest
        }

        function initTestCase() {
            verify(testCamera !== null, testRigFailure)
            lumoraBackEnd.config.groupsLocked = true
            lumoraBackEnd.selectedCamera.camera = testCamera
            compare(painter.isSelected, true)
        }

        function cleanup() {
            lumoraBackEnd.config.groupsLocked = true
            panButton.checked = true
            lutView.errorDialog.close()
            findChild(lutView, "gammaChoice").checked = true
            root.lut.lutDataSource = Lut.FromGamma
            lutView.lutDepth = Lut.Depth10
            root.lut.gamma = 1.0
            root.focusTool.percentOfMaxThreashold = 95
            // The collapsing clicks keep out of the double-click interval of the case's last click.
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            collapseAll()
        }

        function test_histogramComputesWhileItsChartShows() {
            compare(root.histogram.enabled, false)
            setExpanded(histView, "histogramHeader", true)
            compare(root.histogram.enabled, true)
            var chart = histView.chart
            compare(chart.count, 4)
            var names = ["Grey", "R", "G", "B"]
            for (var i = 0; i < 4; ++i) {
                var series = chart.series(i)
                compare(series.name, names[i])
                tryVerify(function() { return series.upperSeries.count === 64 }, 10000, names[i])
                verify(largestY(series.upperSeries) > 0, names[i])
                compare(series.upperSeries.at(63).x, 252)
            }
            compare(chart.axisX(chart.series(0)).max, 256)
            compare(chart.axisY(chart.series(0)).max, root.histogram.maxPixelCount)

            setExpanded(histView, "histogramHeader", false)
            compare(root.histogram.enabled, false)
            verifyQuiet(histogramData)

            setExpanded(histView, "histogramHeader", true)
            tryVerify(function() { return histogramData.count > 0 }, 10000)
        }

        function test_histogramComputesOnlyWhileTheSideBarShows() {
            setExpanded(histView, "histogramHeader", true)
            compare(root.histogram.enabled, true)
            histView.parent.visible = false
            compare(root.histogram.enabled, false)
            histView.parent.visible = true
            compare(root.histogram.enabled, true)
        }

        function test_seriesButtons_data() {
            return [{ tag: "Grey", index: 0 }, { tag: "R", index: 1 }, { tag: "G", index: 2 },
                    { tag: "B", index: 3 }]
        }
        function test_seriesButtons(data) {
            setExpanded(histView, "histogramHeader", true)
            var button = findChild(histView, "seriesButton" + data.tag)
            var series = histView.chart.series(data.index)
            compare(button.checked, true)
            compare(series.visible, true)
            mouseClick(button)
            compare(series.visible, false)
            for (var i = 0; i < 4; ++i)
                compare(histView.chart.series(i).visible, i !== data.index)
            clickAgain(button)
            compare(button.checked, true)
            compare(series.visible, true)
        }

        function test_focusChartRunsOnlyWhileExpanded() {
            compare(root.focusTool.enabled, false)
            setExpanded(focusView, "focusToolHeader", true)
            compare(root.focusTool.enabled, true)
            var history = focusView.chart.series(0)
            compare(history.name, "History")
            focusData.clear()
            tryVerify(function() { return focusData.count > 2 }, 10000)
            verify(history.upperSeries.count > 0)
            compare(root.focusTool.numRois, 1)
            verify(root.focusTool.maxFocusVal > 0)
            compare(focusView.chart.axisY(history).max, root.focusTool.maxFocusVal)
            var text = findChild(focusView, "relativeToMax").text
            verify(/^<b>Current relative to max:<\/b> [ 0-9]{3}%$/.test(text), text)
            compare(findChild(focusView, "roiCount").text, "Number of ROIs : 1")

            setExpanded(focusView, "focusToolHeader", false)
            compare(root.focusTool.enabled, false)
            compare(root.focusTool.maxFocusVal, 0) // disabling resets the history
            compare(history.upperSeries.count, 0) // and the chart does not keep the old one
            // Results under way when it closed are dropped: nothing lands, and the history stays empty.
            focusData.clear()
            // Longer than a result takes on a loaded machine: none may land in it.
            wait(1500)
            compare(focusData.count, 0)
            compare(root.focusTool.maxFocusVal, 0)

            setExpanded(focusView, "focusToolHeader", true)
            tryVerify(function() { return focusData.count > 0 }, 10000)
        }

        function test_indicatorAndThresholdLine() {
            setExpanded(focusView, "focusToolHeader", true)
            tryVerify(function() { return root.focusTool.maxFocusVal > 0 }, 10000)
            var square = findChild(focusView, "focusIndicator")
            var threshold = focusView.chart.series(1)
            root.focusTool.percentOfMaxThreashold = 0
            tryVerify(function() { return root.focusTool.percentOfMax > 0 }, 5000)
            compare(square.severityLevel, square.statusAcceptable)
            verify(Qt.colorEqual(threshold.color, square.color))
            compare(threshold.count, 2)
            compare(threshold.at(0).y, 0)
            root.focusTool.percentOfMaxThreashold = 100
            compare(square.severityLevel, square.statusError)
            verify(Qt.colorEqual(threshold.color, square.color))
            // The line moves with the threshold, before the next image.
            compare(threshold.at(1).x, 500)
            fuzzyCompare(threshold.at(0).y, root.focusTool.maxFocusVal, 1e-9)
            root.focusTool.percentOfMaxThreashold = 95
        }

        function test_clearAllRoisReachesThePainters() {
            setExpanded(focusView, "focusToolHeader", true)
            tryCompare(root.focusTool, "numRois", 1, 10000)
            for (var i = 0; i < 2; ++i) {
                painter.setSelectionRegionStart(20 + 150 * i, 20)
                painter.setSelectionRegionEnd(140 + 150 * i, 200)
                painter.addToolRegionSelectionToList()
            }
            tryCompare(root.focusTool, "numRois", 2, 10000)
            compare(findChild(focusView, "roiCount").text, "Number of ROIs : 2")
            clearRoisSpy.clear()
            mouseClick(findChild(focusView, "clearRoisButton"))
            compare(clearRoisSpy.count, 1)
            tryCompare(root.focusTool, "numRois", 1, 10000)
        }

        function test_thresholdSliderAndField() {
            setExpanded(focusView, "focusToolHeader", true)
            var slider = findChild(focusView, "thresholdSlider")
            var field = findChild(focusView, "thresholdField")
            compare(slider.value, 95)
            compare(field.text, "95")

            // A press on the track moves the handle there.
            mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.3, slider.height / 2)
            verify(Math.abs(root.focusTool.percentOfMaxThreashold - 30) <= 2, root.focusTool.percentOfMaxThreashold)
            compare(root.focusTool.percentOfMaxThreashold, slider.value)
            compare(field.text, String(slider.value))

            typeInto(field, "40")
            compare(root.focusTool.percentOfMaxThreashold, 40)
            compare(slider.value, 40)

            // Out of range: nothing is written, and the field shows the value in force once left.
            typeInto(field, "150")
            compare(root.focusTool.percentOfMaxThreashold, 40)
            findChild(focusView, "clearRoisButton").forceActiveFocus()
            compare(field.text, "40")
            root.focusTool.percentOfMaxThreashold = 95
            compare(field.text, "95")
        }

        function test_roiButtonInTheMouseModeGroup() {
            setExpanded(focusView, "focusToolHeader", true)
            var roi = focusView.roiButton
            compare(roi.text, "Focus Tool ROI")
            compare(roi.enabled, true)
            compare(panButton.checked, true)

            clickAgain(roi)
            compare(mouseModes.checkedButton, roi)
            compare(painter.selectionType, CThumbnailPainterLive.TOOL_REGION)
            // Pressed again while chosen: back to panning.
            clickAgain(roi)
            compare(mouseModes.checkedButton, panButton)
            compare(painter.selectionType, CThumbnailPainterLive.NO_REGION)

            // Hidden while chosen: back to panning as well.
            clickAgain(roi)
            compare(roi.checked, true)
            setExpanded(focusView, "focusToolHeader", false)
            compare(mouseModes.checkedButton, panButton)

            // Enabled with the group: only while the groups are locked.
            setExpanded(focusView, "focusToolHeader", true)
            lumoraBackEnd.config.groupsLocked = false
            compare(roi.enabled, false)
            compare(panButton.enabled, false)
            lumoraBackEnd.config.groupsLocked = true
            compare(roi.enabled, true)

            // Alone, without a group, there is no mode to join.
            var alone = createTemporaryObject(lonelyFocusView, root)
            compare(alone.roiButton.enabled, false)
        }

        function test_lutTitleByDepth_data() {
            return [
                { tag: "10 bit", depth: Lut.Depth10, title: "10 bit LUT", axisMax: 1024 },
                { tag: "12 bit", depth: Lut.Depth12, title: "12 bit LUT", axisMax: 4096 },
                { tag: "other", depth: 7, title: "Unknown bit depth", axisMax: 1024 }
            ]
        }
        function test_lutTitleByDepth(data) {
            setExpanded(lutView, "lutHeader", true)
            lutView.lutDepth = data.depth
            compare(root.lut.lutDepth, data.depth)
            compare(lutView.chart.title, data.title)
            var series = lutView.chart.series(0)
            compare(series.name, "LUT")
            compare(series.upperSeries.count, data.axisMax)
            compare(lutView.chart.axisX(series).max, data.axisMax)
            compare(lutView.chart.axisY(series).max, data.axisMax)
            lutView.lutDepth = Lut.Depth10
        }

        function test_gammaSlider() {
            setExpanded(lutView, "lutHeader", true)
            var slider = findChild(lutView, "gammaSlider")
            var series = lutView.lutSeries.upperSeries
            root.lut.gamma = 2.0
            var y = slider.height / 2
            mousePress(slider, slider.leftPadding + slider.availableWidth * 0.4, y)
            compare(root.lut.gamma, 2.0)
            // Dragged: the curve is rebuilt once, on the release, not at every step.
            gammaWrites.clear()
            mouseMove(slider, slider.leftPadding + slider.availableWidth * 0.5, y)
            mouseMove(slider, slider.leftPadding + slider.availableWidth * 0.6, y)
            verify(slider.value > 2.5)
            compare(gammaWrites.count, 0)
            mouseRelease(slider, slider.leftPadding + slider.availableWidth * 0.6, y)
            compare(gammaWrites.count, 1)
            fuzzyCompare(root.lut.gamma, 3.0, 0.1)
            compare(root.lut.gamma, slider.value)
            // Snapped to a step of 0.01.
            compare(Math.round(root.lut.gamma * 100) / 100, root.lut.gamma)
            compare(findChild(lutView, "gammaField").text, root.lut.gamma.toFixed(2))
            compare(series.at(512).y, Math.floor(Math.pow(512 / 1023, root.lut.gamma) * 1023))
            root.lut.gamma = 1.0
        }

        function test_gammaField_data() {
            return [
                { tag: "in range", text: "2.5", gamma: 2.5 },
                { tag: "upper bound", text: "5", gamma: 5.0 },
                { tag: "above range", text: "7", gamma: 1.0 },
                { tag: "negative", text: "-1", gamma: 1.0 },
                { tag: "three decimals", text: "1.234", gamma: 1.23 }
            ]
        }
        function test_gammaField(data) {
            setExpanded(lutView, "lutHeader", true)
            root.lut.gamma = 1.0
            var field = findChild(lutView, "gammaField")
            compare(field.text, "1.00")
            typeInto(field, data.text)
            fuzzyCompare(root.lut.gamma, data.gamma, 1e-9)
            findChild(lutView, "applyLutButton").forceActiveFocus()
            compare(field.text, data.gamma.toFixed(2))
            root.lut.gamma = 1.0
        }

        function test_lutFileChoice() {
            setExpanded(lutView, "lutHeader", true)
            lutView.lutDepth = Lut.Depth10
            var apply = findChild(lutView, "applyLutButton")
            var applyAll = findChild(lutView, "applyLutToAllButton")
            var browse = findChild(lutView, "browseLutFileButton")
            var label = findChild(lutView, "lutFileLabel")
            compare(apply.enabled, true)
            compare(browse.enabled, false)

            mouseClick(findChild(lutView, "fileChoice"))
            compare(root.lut.lutDataSource, Lut.FromFile)
            compare(browse.enabled, true)
            compare(label.text, "Browse for lut file...")
            compare(apply.enabled, false)
            compare(applyAll.enabled, false)
            compare(lutView.lutSeries.visible, false)
            compare(lutView.fileDialog.title, "Please choose a LUT csv file")
            mouseClick(browse)
            tryCompare(lutView.fileDialog, "visible", true)
            lutView.fileDialog.close()
            compare(lutView.fileDialog.nameFilters, ["CSV file (*.csv)"])

            // A good file: its table is drawn and can be applied.
            lutView.lutFileChosen(testFiles.falling)
            var path = testFiles.falling.toString().replace("file://", "")
            compare(root.lut.lutFilePath, path)
            compare(label.text, path)
            compare(apply.enabled, true)
            compare(applyAll.enabled, true)
            compare(lutView.lutSeries.visible, true)
            compare(lutView.lutSeries.upperSeries.count, 1024)
            compare(lutView.lutSeries.upperSeries.at(0).y, 1023)
            compare(lutView.lutSeries.upperSeries.at(1023).y, 0)
            compare(lutView.fileDialog.folder.toString(),
                    testFiles.falling.toString().replace("/falling.csv", ""))
            compare(findChild(lutView, "lutFileFailed").visible, false)
            lutSent.clear()
            mouseClick(apply)
            compare(lutSent.count, 1)
            mouseClick(applyAll)
            compare(lutSent.count, 2)

            // A file with a header line: the error dialog, the red cross, nothing to apply.
            lutView.lutFileChosen(testFiles.withHeader)
            compare(root.lut.lutFileUploadFailed, true)
            tryCompare(lutView.errorDialog, "opened", true)
            compare(lutView.errorDialog.title, "Error. Lut file contains error: See log for detail ")
            compare(findChild(lutView, "lutFileFailed").visible, true)
            compare(apply.enabled, false)
            compare(applyAll.enabled, false)
            compare(lutView.lutSeries.visible, false)
            compare(lutView.lutSeries.upperSeries.count, 0)
            grabImage(root).save(testOutputDir + "/lut-file-error.png")
            mouseClick(lutView.errorDialog.standardButton(Dialog.Ok))
            tryCompare(lutView.errorDialog, "visible", false)
            compare(findChild(lutView, "lutFileFailed").visible, true)

            // Back on the gamma curve, which a failed file does not spoil.
            mouseClick(findChild(lutView, "gammaChoice"))
            compare(root.lut.lutDataSource, Lut.FromGamma)
            compare(apply.enabled, true)
            compare(browse.enabled, false)
            compare(lutView.lutSeries.upperSeries.count, 1024)

            // A good file again clears the failure and closes nothing that is not open.
            mouseClick(findChild(lutView, "fileChoice"))
            lutView.lutFileChosen(testFiles.falling)
            compare(root.lut.lutFileUploadFailed, false)
            compare(apply.enabled, true)
            mouseClick(findChild(lutView, "gammaChoice"))
        }

        function test_zz_panelsWithAStreamingCamera() {
            setExpanded(histView, "histogramHeader", true)
            setExpanded(focusView, "focusToolHeader", true)
            setExpanded(lutView, "lutHeader", true)
            root.lut.gamma = 2.2
            var chart = histView.chart
            for (var i = 0; i < 4; ++i) {
                var series = chart.series(i).upperSeries
                tryVerify(function() { return series.count === 64 }, 10000)
            }
            tryVerify(function() { return focusView.chart.series(0).upperSeries.count > 10 }, 10000)

            // The histogram's plot holds drawn series, not just the background, once the chart has drawn the
            // series it holds.
            var plot = chart.plotArea
            var origin = chart.mapToItem(root, plot.x, plot.y)
            var image = null
            var drawn = 0
            var drawnColumns = function() {
                image = grabImage(root)
                drawn = 0
                for (var x = 2; x < plot.width - 2; x += 4) {
                    var pixel = image.pixel(origin.x + x, origin.y + plot.height - 3)
                    if (!Qt.colorEqual(pixel, root.color))
                        ++drawn
                }
                return drawn
            }
            tryVerify(function() { return drawnColumns() > plot.width / 8 }, 10000, "the histogram draws its series")
            image.save(testOutputDir + "/tool-panels.png")

            // The narrowest side bar still holds every control.
            root.panelWidth = 350
            waitForRendering(root)
            grabImage(root).save(testOutputDir + "/tool-panels-350.png")
            var controls = ["focusToolRoiButton", "clearRoisButton", "thresholdField", "browseLutFileButton",
                            "applyLutToAllButton"]
            // The count keeps its whole text beside the region buttons.
            var count = findChild(focusView, "roiCount")
            verify(!count.truncated && count.width >= count.implicitWidth, "count " + count.width)
            for (var c = 0; c < controls.length; ++c) {
                var control = findChild(focusView, controls[c]) || findChild(lutView, controls[c])
                var right = control.mapToItem(focusView, control.width, 0).x
                verify(right <= root.panelWidth + 1, controls[c] + " ends at " + right)
            }
            root.panelWidth = 420
        }
    }
}
