import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.15
import "../components"

// The histogram panel of the camera-parameter side bar: grey, red, green and blue histograms of the selected
// camera's shown image. The histogram computes only while the chart is on screen, so a collapsed panel costs
// nothing.
ColumnLayout {
    id: root

    property var histogram: lumoraBackEnd.histogram
    property alias expanded: header.expandPanel
    property alias chart: chart

    spacing: 0
    implicitWidth: 400

    function refreshSeries() {
        root.histogram.updateGray(greySeries.upperSeries)
        root.histogram.updateRed(redSeries.upperSeries)
        root.histogram.updateGreen(greenSeries.upperSeries)
        root.histogram.updateBlue(blueSeries.upperSeries)
        axisX.max = root.histogram.maxPixelValue
        axisY.max = Math.max(1, root.histogram.maxPixelCount)
    }

    SelectableExpandableHeader {
        id: header
        objectName: "histogramHeader"
        title: "Histogram"
        expandable: true
        Layout.fillWidth: true
    }

    RowLayout {
        visible: header.expandPanel
        spacing: 2
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin

        Repeater {
            id: seriesButtons
            model: [{ name: "Grey", colour: "#c0c0c0" }, { name: "R", colour: "#ff5050" },
                    { name: "G", colour: "#50e050" }, { name: "B", colour: "#5090ff" }]

            ToolButton {
                objectName: "seriesButton" + modelData.name
                text: modelData.name
                checkable: true
                checked: true
                font.bold: true
                implicitWidth: 52
                contentItem: Text {
                    text: parent.text
                    font: parent.font
                    color: parent.checked ? modelData.colour : Qt.darker(modelData.colour, 2.2)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTip.visible: hovered
                ToolTip.text: (checked ? "Hide " : "Show ") + modelData.name
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    ChartView {
        id: chart
        objectName: "histogramChart"
        visible: header.expandPanel
        antialiasing: true
        backgroundColor: "transparent"
        legend.visible: false
        margins { top: 4; bottom: 4; left: 4; right: 4 }
        Layout.fillWidth: true
        Layout.preferredHeight: 200

        // The effective visibility: the panel expanded and the side bar itself shown.
        onVisibleChanged: root.histogram.enabled = visible
        Component.onCompleted: root.histogram.enabled = visible
        Component.onDestruction: root.histogram.enabled = false

        ValueAxis {
            id: axisX
            min: 0
            max: 256
            tickCount: 5
            labelFormat: "%d"
            labelsColor: Style.textcolor
            gridLineColor: Style.midOpacity
            color: Style.highOpacity
        }
        ValueAxis {
            id: axisY
            min: 0
            max: 1
            tickCount: 5
            labelFormat: "%d"
            labelsVisible: false
            gridLineColor: Style.midOpacity
            color: Style.highOpacity
        }

        AreaSeries {
            id: greySeries
            name: "Grey"
            axisX: axisX
            axisY: axisY
            visible: seriesButtons.count > 0 && seriesButtons.itemAt(0).checked
            color: "#60c0c0c0"
            borderColor: "#c0c0c0"
            borderWidth: 2
            upperSeries: LineSeries {}
        }
        AreaSeries {
            id: redSeries
            name: "R"
            axisX: axisX
            axisY: axisY
            visible: seriesButtons.count > 1 && seriesButtons.itemAt(1).checked
            color: "#60ff3030"
            borderColor: "#ff5050"
            borderWidth: 2
            upperSeries: LineSeries {}
        }
        AreaSeries {
            id: greenSeries
            name: "G"
            axisX: axisX
            axisY: axisY
            visible: seriesButtons.count > 2 && seriesButtons.itemAt(2).checked
            color: "#6030d030"
            borderColor: "#50e050"
            borderWidth: 2
            upperSeries: LineSeries {}
        }
        AreaSeries {
            id: blueSeries
            name: "B"
            axisX: axisX
            axisY: axisY
            visible: seriesButtons.count > 3 && seriesButtons.itemAt(3).checked
            color: "#603070ff"
            borderColor: "#5090ff"
            borderWidth: 2
            upperSeries: LineSeries {}
        }
    }

    Connections {
        target: root.histogram
        function onNewDataAvailable() {
            root.refreshSeries()
        }
    }
}
