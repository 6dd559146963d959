import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// A separator, then one editor per parameter of the task, in the task's order.
ColumnLayout {
    id: rows

    property var taskModel: null

    spacing: 2

    MenuSeparator { Layout.fillWidth: true }

    Repeater {
        objectName: "parameterRows"
        model: rows.taskModel ? rows.taskModel.parameters : null

        delegate: Loader {
            Layout.fillWidth: true
            Layout.leftMargin: Style.standardMargin
            Layout.rightMargin: Style.standardMargin
            Component.onCompleted: setSource("../graph/panels/TaskParameterView.qml", { "parameter": itemData })
        }
    }
}
