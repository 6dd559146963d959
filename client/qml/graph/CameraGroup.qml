import QtQuick 2.15

// Cameras gathered to feed the same processing: edges only leave the group, nothing connects into it.
GroupBase {
    readonly property bool connectsOutwardOnly: true

    nodeType: GraphCommon.CameraGroup
}
