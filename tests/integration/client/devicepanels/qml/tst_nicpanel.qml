import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/components"
import "qrc:/qml/graph/panels"

// The adapter panel on the real server's adapter, and on adapters of the server's own whose state the
// test sets.
DeviceScene {
    id: sceneRoot

    property var nic: null

    NicContextMenu {
        id: panel
        x: 8
        y: 8
        width: 384
        interfaceModel: sceneRoot.nic
        serverModel: testServer
    }

    DeviceTestCase {
        name: "NicPanel"
        scene: sceneRoot
        popups: [panel.configPopup, panel.fixMenu, panel.autoConfigureDialog, panel.mtuDialog, panel.restoreDialog,
                 panel.removeDialog]

        property var spare: null

        function line(name) { return findChild(panel.infoLines, name) }
        function init() { sceneRoot.nic = server.interfaces.at(0) }

        function test_real_adapter() {
            var nic = sceneRoot.nic
            compare(nic.state, Nic.NicStateUp)
            compare(panel.header.title, nic.name)
            compare(panel.header.stateText, "(up)")
            compare(line("currentIpLine").text, "<b>Current IP:</b> " + nic.ip + "/" + nic.subnetMask)
            compare(line("mtuLine").text, "<b>MTU:</b> " + nic.mtu)
            compare(line("macLine").text, "<b>MAC address:</b> " + nic.macAddress)
            compare(line("numaLine").text, "<b>NUMA Node:</b> " + (nic.numaNode === -1 ? "N/A" : nic.numaNode))
            verify(panel.autoConfigureButton.enabled)
            shot("adapter-panel.png")
        }

        // Only an adapter that is up has an MTU worth showing and cameras to configure.
        function test_states_data() {
            return [
                { tag: "up", state: Nic.NicStateUp, text: "(up)" },
                { tag: "down", state: Nic.NicStateDown, text: "(down)" },
                { tag: "not found", state: Nic.NicStateNotFound, text: "(not found)" },
                { tag: "unknown", state: Nic.NicStateUnkown, text: "(unknown)" },
                { tag: "configuring", state: Nic.NicStateConfiguring, text: "(configuring)" }
            ]
        }
        function test_states(data) {
            if (!spare)
                spare = control.makeNic("spare0", 9014, false)
            sceneRoot.nic = spare
            control.setNicState(spare, data.state)
            compare(panel.header.stateText, data.text)
            var up = data.state === Nic.NicStateUp
            compare(line("mtuLine").text, "<b>MTU:</b> " + (up ? spare.mtu : ""))
            verify(!up || spare.mtu > 0)
            compare(panel.autoConfigureButton.enabled, up)
            control.setNicState(spare, Nic.NicStateUp)
        }

        // The netmask's colour tells a proper mask, but any mask the input allows may be sent.
        function test_config_popup_data() {
            return [
                { tag: "as it is", ip: "", mask: "", mtu: "", enabled: true, maskValid: true },
                { tag: "a part of an address", ip: "10.0.0", mask: "", mtu: "", enabled: false, maskValid: true },
                { tag: "a byte above 255", ip: "10.0.0.256", mask: "", mtu: "", enabled: false, maskValid: true },
                { tag: "a mask with a gap", ip: "", mask: "255.0.255.0", mtu: "", enabled: true, maskValid: false },
                { tag: "an MTU above 9000", ip: "", mask: "", mtu: "9001", enabled: false, maskValid: true },
                { tag: "no MTU", ip: "", mask: "", mtu: "", clearMtu: true, enabled: false, maskValid: true }
            ]
        }
        function test_config_popup(data) {
            var nic = sceneRoot.nic
            clickOpens(panel.configButton, panel.configMenu)
            panel.ipConfigItem.triggered()
            var popup = panel.configPopup
            tryCompare(popup, "opened", true)
            compare(popup.ipField.text, nic.ip)
            compare(popup.maskField.text, nic.subnetMask)
            compare(popup.mtuField.text, String(nic.mtu))
            if (data.ip !== "")
                popup.ipField.text = data.ip
            if (data.mask !== "")
                popup.maskField.text = data.mask
            if (data.mtu !== "" || data.clearMtu)
                popup.mtuField.text = data.mtu
            compare(popup.applyButton.enabled, data.enabled)
            verify(isColor(popup.maskField.color, data.maskValid ? Style.acceptColor : Style.errorColor))
            if (data.tag === "a mask with a gap")
                shot("adapter-config.png")
        }

        function test_mtu_fix() {
            var small = control.makeNic("small0", 1514, false)
            sceneRoot.nic = small
            verify(small.hasMtuWarning)
            verify(!small.hasIpWarning)
            verify(panel.fixButton.visible)
            verify(isColor(line("mtuLine").color, Style.warningColor))
            clickOpens(panel.fixButton, panel.fixMenu)
            verify(panel.mtuFixItem.enabled)
            // The address submenu still opens: its greyed entries say why.
            var addressEntry = menuItem(panel.fixMenu, "Fix current vs saved address conflict")
            verify(addressEntry !== null && addressEntry.enabled)
            var entries = [panel.restoreSavedItem, panel.saveCurrentItem]
            for (var i = 0; i < entries.length; ++i) {
                verify(!entries[i].enabled)
                compare(entries[i].reason, "The current address is the saved one")
            }
            shot("adapter-fix.png")
            panel.mtuFixItem.triggered()
            tryCompare(panel.mtuDialog, "opened", true)
            compare(panel.mtuDialog.title, "Are you sure you want to re-configure the MTU of small0? This will "
                    + "restart cameras connected to the server.")
            answer(panel.mtuDialog, false)
            sceneRoot.nic = server.interfaces.at(0)
            verify(!panel.fixButton.visible)
        }

        // The saved address differs from the current one: either goes back to the saved one (asked first)
        // or keeps the current one as the saved one at once.
        function test_address_conflict() {
            var nic = control.makeNic("conflict0", 9014, false)
            control.setSavedAddress(nic, "192.168.78.1", "255.255.255.0")
            sceneRoot.nic = nic
            verify(nic.hasIpWarning && !nic.hasMtuWarning)
            verify(isColor(line("currentIpLine").color, Style.warningColor))
            compare(line("savedIpLine").text, "<b>Saved IP:</b> 192.168.78.1/255.255.255.0")
            clickOpens(panel.fixButton, panel.fixMenu)
            verify(!panel.mtuFixItem.enabled)
            compare(panel.mtuFixItem.reason, "The MTU is already right")
            verify(menuItem(panel.fixMenu, "Fix current vs saved address conflict").enabled)
            compare(panel.restoreSavedItem.text, "Reset to saved address (192.168.78.1/255.255.255.0)")
            compare(panel.saveCurrentItem.text, "Set saved address to (192.168.77.1/255.255.255.0)")
            panel.restoreSavedItem.triggered()
            tryCompare(panel.restoreDialog, "opened", true)
            compare(panel.restoreDialog.title, "Are you sure you want to re-configure conflict0? This will restart "
                    + "cameras connected to the server.")
            answer(panel.restoreDialog, false)
            compare(nic.savedIp, "192.168.78.1")
            panel.saveCurrentItem.triggered()
            compare(nic.savedIp, "192.168.77.1")
            verify(!nic.hasIpWarning)
            verify(!panel.fixButton.visible)
            // A new conflict brings the button back.
            control.setSavedAddress(nic, "192.168.78.1", "255.255.255.0")
            verify(panel.fixButton.visible)
            clickOpens(panel.fixButton, panel.fixMenu)
        }

        function test_remove() {
            var count = server.interfaces.length
            var extra = control.makeNic("extra0", 9014, true)
            compare(server.interfaces.length, count + 1)
            sceneRoot.nic = extra
            clickOpens(panel.removeButton, panel.removeDialog)
            compare(panel.removeDialog.title, "Are you sure you want to remove interface extra0 from the system?")
            shot("adapter-remove.png")
            answer(panel.removeDialog, false)
            compare(server.interfaces.length, count + 1)
            clickOpens(panel.removeButton, panel.removeDialog)
            answer(panel.removeDialog, true)
            tryCompare(server.interfaces, "length", count)
        }
    }
}
