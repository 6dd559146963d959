import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15

// The tests' common ground: the rig's first camera, its parameter rows found in the visual tree, and the
// camera's values read back from the server.
TestCase {
    id: test

    readonly property var camera: fixture.cameras[0]
    // The item whose picture shot() saves.
    property Item shotItem: null

    when: windowShown

    // Full parameter lists of the camera as they arrive.
    property SignalSpy listSpy: SignalSpy {
        target: test.camera
        signalName: "parameterListUpdated"
    }

    function collectRows(item, rows) {
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (child.paramModel !== undefined && child.paramModel !== null && child.visible)
                rows.push(child)
            collectRows(child, rows)
        }
        return rows
    }
    function rowNames(item) {
        return collectRows(item, []).map(function(row) { return row.paramModel.name })
    }
    function rowNamed(item, name) {
        var rows = collectRows(item, [])
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].paramModel.name === name)
                return rows[i]
        }
        return null
    }
    function parameterNamed(name) {
        var all = camera.qmlParamerterList.parameterList
        for (var i = 0; i < all.length; ++i) {
            if (all.at(i).name === name)
                return all.at(i)
        }
        return null
    }
    function control(row, name) {
        return findChild(row, name)
    }
    function typeText(text) {
        for (var i = 0; i < text.length; ++i)
            keyClick(text[i])
    }
    function shot(name) {
        // Away from every control, so no tooltip covers the panel.
        mouseMove(shotItem, 0, 0)
        tryCompare(ToolTip.toolTip, "visible", false)
        var image = grabImage(shotItem)
        image.save(fixture.outputDir + "/" + name + ".png")
    }
    // The camera's value of a parameter as the server reports it now.
    function refreshedValue(name) {
        tryVerify(function() { return !camera.userIsSettingParameter(name) }, 5000)
        var before = listSpy.count
        camera.userGetFullParameterList()
        tryVerify(function() { return listSpy.count > before }, 5000)
        return parameterNamed(name)
    }
}
