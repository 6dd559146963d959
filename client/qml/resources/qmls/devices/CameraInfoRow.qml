import QtQuick 2.15
import QtQuick.Controls 2.15
import "../building_blocks"

// Placeholder with the interface the other views use; replaced by the view itself.
Item {
    property var cameraModel: null
    property bool verbose: false
    implicitHeight: 30
}
