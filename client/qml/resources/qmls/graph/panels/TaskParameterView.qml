import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../../building_blocks"

// One row that shows and edits one task parameter: its name, and an editor chosen by its type.
RowLayout {
    id: root

    // The parameter shown; owned by its task.
    property var parameter: null
}
