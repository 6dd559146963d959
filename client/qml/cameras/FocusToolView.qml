import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.15
import LumoraPro 1.0
import "../components"

// The focus panel of the camera-parameter side bar: the sharpness history of the selected camera's image (or
// of the focus regions drawn on it) against a threshold the operator sets. The focus tool computes only while
// the chart is on screen. Its region button joins the live view's mouse-mode group (`mouseButtonGroup`, whose
// first button is the pan mode); the panel also works alone, without a group, and then draws no regions.
ColumnLayout {
    id: root

    property var mouseButtonGroup: null
    property var focusTool: lumoraBackEnd.focusTool
    property alias expanded: header.expandPanel
    property alias chart: chart
    property alias roiButton: roiButton
    readonly property bool inFocus: focusTool.percentOfMax > focusTool.percentOfMaxThreashold

    spacing: 2
    implicitWidth: 400

    // The pan mode is the group's button that draws no region; the live view puts it first, but the order in
    // which buttons join a group follows their creation, which the live view does not fully control.
    function returnToPanMode() {
        var buttons = root.mouseButtonGroup ? root.mouseButtonGroup.buttons : []
        for (var i = 0; i < buttons.length; ++i) {
            if (buttons[i].selectionOverlayType === CThumbnailPainterLive.NO_REGION) {
                buttons[i].checked = true
                return
            }
        }
        if (buttons.length > 0)
            buttons[0].checked = true
    }

    function redraw() {
        root.focusTool.updateHistory(historySeries.upperSeries, thresholdSeries)
    }

    // The percentage padded on the left with spaces to three characters.
    function paddedPercent(value) {
        var text = String(value)
        while (text.length < 3)
            text = " " + text
        return text
    }

    SelectableExpandableHeader {
        id: header
        objectName: "focusToolHeader"
        title: "Focus Tool"
        expandable: true
        Layout.fillWidth: true
    }

    RowLayout {
        visible: header.expandPanel
        spacing: 2
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: 4

        Text {
            objectName: "roiCount"
            text: "Number of ROIs : " + root.focusTool.numRois
            color: Style.textcolor
            elide: Text.ElideRight
            font.pixelSize: 13
            Layout.fillWidth: true
            Layout.minimumWidth: 60
        }
        Button {
            id: roiButton
            objectName: "focusToolRoiButton"

            // What the live painters' mouse rectangles do while this mode is chosen.
            readonly property int selectionOverlayType: CThumbnailPainterLive.TOOL_REGION
            property bool wasChecked: false

            text: "Focus Tool ROI"
            checkable: true
            // Compact, so that the row fits the narrowest side bar beside the count.
            font.capitalization: Font.MixedCase
            font.pixelSize: 13
            leftPadding: 4
            rightPadding: 4
            ButtonGroup.group: root.mouseButtonGroup
            enabled: root.mouseButtonGroup !== null && lumoraBackEnd.config.groupsLocked
            // A second press on the chosen mode leaves it, as a press on another mode would.
            onPressed: wasChecked = checked
            onClicked: {
                if (wasChecked)
                    root.returnToPanMode()
            }
            onVisibleChanged: {
                if (!visible && checked)
                    root.returnToPanMode()
            }
        }
        Button {
            objectName: "clearRoisButton"
            text: "Clear All ROIs"
            font.capitalization: Font.MixedCase
            font.pixelSize: 13
            leftPadding: 4
            rightPadding: 4
            onClicked: root.focusTool.clearRois()
        }
    }

    RowLayout {
        visible: header.expandPanel
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin

        StatusIndicatorSquare {
            id: focusSquare
            objectName: "focusIndicator"
            severityLevel: root.inFocus ? statusAcceptable : statusError
        }
        Text {
            objectName: "relativeToMax"
            text: "<b>Current relative to max:</b> %1%".arg(root.paddedPercent(root.focusTool.percentOfMax))
            textFormat: Text.StyledText
            color: Style.textcolor
            Layout.fillWidth: true
        }
    }

    ChartView {
        id: chart
        objectName: "focusChart"
        visible: header.expandPanel
        antialiasing: true
        backgroundColor: "transparent"
        legend.visible: false
        margins { top: 4; bottom: 4; left: 4; right: 4 }
        Layout.fillWidth: true
        Layout.preferredHeight: 160

        // Closing resets the history; the chart must not show the old one when it opens again.
        onVisibleChanged: {
            root.focusTool.enabled = visible
            root.redraw()
        }
        Component.onCompleted: root.focusTool.enabled = visible
        Component.onDestruction: root.focusTool.enabled = false

        ValueAxis {
            id: axisX
            min: 0
            max: root.focusTool.maxNumPoints
            labelsVisible: false
            gridVisible: false
            color: Style.highOpacity
        }
        ValueAxis {
            id: axisY
            visible: false
            min: 0
            // An empty history has no maximum yet; the axis needs a range all the same.
            max: root.focusTool.maxFocusVal > 0 ? root.focusTool.maxFocusVal : 1
        }

        AreaSeries {
            id: historySeries
            name: "History"
            axisX: axisX
            axisY: axisY
            color: Qt.rgba(Style.mainaccent.r, Style.mainaccent.g, Style.mainaccent.b, 0.5)
            borderColor: Style.mainaccent
            borderWidth: 1
            upperSeries: LineSeries {}
        }
        LineSeries {
            id: thresholdSeries
            name: "Threshold"
            axisX: axisX
            axisY: axisY
            width: 3
            color: focusSquare.color
        }
    }

    RowLayout {
        visible: header.expandPanel
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin

        Button {
            objectName: "resetDataButton"
            text: "Reset Data"
            onClicked: {
                root.focusTool.resetData()
                root.redraw()
            }
        }
        Text {
            text: "Threshold (%):"
            color: Style.textcolor
        }
        Slider {
            id: thresholdSlider
            objectName: "thresholdSlider"
            from: 0
            to: 100
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: root.focusTool.percentOfMaxThreashold
            onMoved: root.focusTool.percentOfMaxThreashold = Math.round(value)
            Layout.fillWidth: true
        }
        TextField {
            objectName: "thresholdField"
            text: root.focusTool.percentOfMaxThreashold
            validator: IntValidator { bottom: 0; top: 100 }
            selectByMouse: true
            horizontalAlignment: TextInput.AlignRight
            Layout.preferredWidth: 48
            onAccepted: root.focusTool.percentOfMaxThreashold = parseInt(text)
            // A refused entry gives way to the value in force once the field is left.
            onActiveFocusChanged: {
                if (!activeFocus)
                    text = Qt.binding(function() { return root.focusTool.percentOfMaxThreashold })
            }
        }
    }

    Connections {
        target: root.focusTool
        function onNewDataAvailable() {
            root.redraw()
        }
        // The line follows the threshold at once, not only with the next image.
        function onPercentOfMaxThresholdChanged() {
            root.focusTool.updateHistory(null, thresholdSeries)
        }
    }
}
