import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.15
import Qt.labs.platform 1.1 as Platform
import LumoraPro 1.0
import "../components"

// The look-up-table panel of the camera-parameter side bar: a gamma curve or a table read from a CSV file,
// drawn for the table size of `lutDepth` (the selected camera's, given by the panel), and applied to the
// selected camera or to every camera.
ColumnLayout {
    id: root

    property int lutDepth: Lut.Depth10
    property var lut: lumoraBackEnd.lut
    property alias expanded: header.expandPanel
    property alias chart: chart
    property alias lutSeries: lutSeries
    property alias fileDialog: fileDialog
    property alias errorDialog: errorDialog
    // A table exists to draw and to apply: the gamma curve, or a file that was read.
    readonly property bool tableReady: gammaChoice.checked
                                       || (root.lut.lutFilePath !== "" && !root.lut.lutFileUploadFailed)

    spacing: 2
    implicitWidth: 400

    onLutDepthChanged: root.lut.lutDepth = root.lutDepth
    Component.onCompleted: {
        root.lut.lutDepth = root.lutDepth
        // The gamma choice is the one checked at the start.
        root.lut.lutDataSource = Lut.FromGamma
        root.lut.generateGammaData()
        if (root.lut.lutFileUploadFailed)
            errorDialog.open()
    }

    function chartTitle(depth) {
        if (depth === Lut.Depth10)
            return "10 bit LUT"
        if (depth === Lut.Depth12)
            return "12 bit LUT"
        return "Unknown bit depth"
    }

    // What the file dialog does with the operator's choice; the next dialog starts in that file's folder.
    function lutFileChosen(fileUrl) {
        root.lut.setLutFilePathFromURL(fileUrl)
        var text = fileUrl.toString()
        fileDialog.folder = text.substring(0, text.lastIndexOf("/"))
    }

    SelectableExpandableHeader {
        id: header
        objectName: "lutHeader"
        title: "LUT"
        expandable: true
        Layout.fillWidth: true
    }

    ChartView {
        id: chart
        objectName: "lutChart"
        visible: header.expandPanel
        title: root.chartTitle(root.lut.lutDepth)
        titleColor: Style.textcolor
        antialiasing: true
        backgroundColor: "transparent"
        legend.visible: false
        margins { top: 4; bottom: 4; left: 4; right: 4 }
        Layout.fillWidth: true
        Layout.preferredHeight: 220

        ValueAxis {
            id: axisX
            min: 0
            max: root.lut.lutIndexMax + 1
            tickCount: 5
            labelFormat: "%d"
            labelsColor: Style.textcolor
            gridLineColor: Style.midOpacity
            color: Style.highOpacity
        }
        ValueAxis {
            id: axisY
            min: 0
            max: root.lut.lutIndexMax + 1
            tickCount: 5
            labelFormat: "%d"
            labelsColor: Style.textcolor
            gridLineColor: Style.midOpacity
            color: Style.highOpacity
        }

        AreaSeries {
            id: lutSeries
            name: "LUT"
            axisX: axisX
            axisY: axisY
            visible: root.tableReady
            color: Qt.rgba(Style.mainaccent.r, Style.mainaccent.g, Style.mainaccent.b, 0.4)
            borderColor: Style.mainaccent
            borderWidth: 3
            upperSeries: LineSeries {}
        }
    }

    ButtonGroup {
        id: sourceChoice
    }

    GridLayout {
        visible: header.expandPanel
        columns: 4
        columnSpacing: 4
        rowSpacing: 0
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin

        RadioButton {
            id: gammaChoice
            objectName: "gammaChoice"
            ButtonGroup.group: sourceChoice
            checked: true
            onToggled: {
                if (checked)
                    root.lut.lutDataSource = Lut.FromGamma
            }
        }
        Text {
            text: "Gamma:"
            color: gammaChoice.checked ? Style.textcolor : Qt.darker(Style.textcolor, 1.8)
        }
        Slider {
            id: gammaSlider
            objectName: "gammaSlider"
            from: root.lut.minGamma
            to: root.lut.maxGamma
            stepSize: 0.01
            snapMode: Slider.SnapAlways
            value: root.lut.gamma
            enabled: gammaChoice.checked
            onPressedChanged: root.lut.gamma = value
            Layout.fillWidth: true
        }
        TextField {
            id: gammaField
            objectName: "gammaField"
            text: root.lut.gamma.toFixed(2)
            enabled: gammaChoice.checked
            selectByMouse: true
            horizontalAlignment: TextInput.AlignRight
            validator: DoubleValidator {
                bottom: root.lut.minGamma
                top: root.lut.maxGamma
                decimals: 2
                notation: DoubleValidator.StandardNotation
                locale: "C"
            }
            Layout.preferredWidth: 56
            onAccepted: root.lut.gamma = parseFloat(text)
            // A refused entry gives way to the value in force once the field is left.
            onActiveFocusChanged: {
                if (!activeFocus)
                    text = Qt.binding(function() { return root.lut.gamma.toFixed(2) })
            }
        }

        RadioButton {
            id: fileChoice
            objectName: "fileChoice"
            ButtonGroup.group: sourceChoice
            onToggled: {
                if (checked)
                    root.lut.lutDataSource = Lut.FromFile
            }
        }
        Text {
            text: "File:"
            color: fileChoice.checked ? Style.textcolor : Qt.darker(Style.textcolor, 1.8)
        }
        RowLayout {
            spacing: 4
            Layout.fillWidth: true

            Label {
                id: fileLabel
                objectName: "lutFileLabel"
                text: root.lut.lutFilePath !== "" ? root.lut.lutFilePath : "Browse for lut file..."
                elide: Text.ElideLeft
                color: fileChoice.checked ? Style.textcolor : Qt.darker(Style.textcolor, 1.8)
                Layout.fillWidth: true

                ToolTip.visible: fileLabelArea.containsMouse && root.lut.lutFilePath !== ""
                ToolTip.text: root.lut.lutFilePath
                MouseArea {
                    id: fileLabelArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }
            }
            Text {
                objectName: "lutFileFailed"
                visible: root.lut.lutFileUploadFailed
                text: "\u2716"
                color: Style.errorColor
                font.pixelSize: 16
            }
        }
        Button {
            objectName: "browseLutFileButton"
            text: "..."
            enabled: fileChoice.checked
            Layout.preferredWidth: 56
            onClicked: fileDialog.open()
        }
    }

    RowLayout {
        visible: header.expandPanel
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "applyLutButton"
            text: "Apply"
            enabled: root.tableReady
            onClicked: root.lut.applyLutToCurrentCamera()
        }
        Button {
            objectName: "applyLutToAllButton"
            text: "Apply to All"
            enabled: root.tableReady
            onClicked: root.lut.applyLutToAllCamerasCamera()
        }
    }

    Platform.FileDialog {
        id: fileDialog
        title: "Please choose a LUT csv file"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["CSV file (*.csv)"]
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        onAccepted: root.lutFileChosen(file)
    }

    Dialog {
        id: errorDialog
        objectName: "lutErrorDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Error. Lut file contains error: See log for detail "
        standardButtons: Dialog.Ok
    }

    Connections {
        target: root.lut
        function onNewLutSeries() {
            root.lut.updateLUTSeries(lutSeries.upperSeries)
        }
        function onLutFileUploadFailedChanged() {
            if (root.lut.lutFileUploadFailed)
                errorDialog.open()
            else
                errorDialog.close()
        }
    }
}
