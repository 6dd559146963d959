#pragma once
// The operator's adoption of an adapter the server reported and of the cameras behind it, as the device
// views do it: the cameras then open with the server's next discovery.

#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/Server.h"

#include <QtTest>

#include <initializer_list>

namespace vela::test {

// False when the adapter or a camera was not reported within 10 s each.
inline bool adoptAdapterAndCameras(Server& server, const QString& adapterName,
                                   std::initializer_list<tessel::serial_id_t> serials) {
    DiscoveredNic nic;
    const bool nicSeen = QTest::qWaitFor(
        [&] {
            for (const DiscoveredNic& found : server.discoveredDevices()->nics()) {
                if (found.name() == adapterName) {
                    nic = found;
                    return true;
                }
            }
            return false;
        },
        10000);
    if (!nicSeen) {
        return false;
    }
    auto* adapter = new Nic(server.context(), nic.mac(), &server);
    adapter->updateFromNicInfo(nic.record());
    server.addNic(adapter);
    for (tessel::serial_id_t serial : serials) {
        const bool seen = QTest::qWaitFor(
            [&] {
                for (const DiscoveredCamera& camera : server.discoveredDevices()->cameras()) {
                    if (camera.serial() == serial) {
                        server.addDiscoveredCamera(camera.record());
                        return true;
                    }
                }
                return false;
            },
            10000);
        if (!seen) {
            return false;
        }
    }
    return true;
}

} // namespace vela::test
