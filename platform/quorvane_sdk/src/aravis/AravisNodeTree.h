#pragma once
// The SDK's node tree over a real device's own GenICam description, read and written live through Aravis.
//
// Types: GenICam integers become UInt32 (minimum >= 0) or Int32 nodes, their values and ranges clamped to 32
// bits; floats, booleans, strings, enumerations (with their available entries) and commands keep their kind;
// categories keep the device's order. A write goes to the device at once; the changed-node callbacks name
// the written node and every node whose description names it as invalidator.
//
// Beside the device's features the tree offers, only when the device's description lacks them:
// - "GevTimestampTickFrequencyHigh"/"Low", "GevTimestampControlLatch", "GevTimestampValueHigh"/"Low" in
//   "TransportLayerControl": the GigE Vision bootstrap registers every device has;
// - "FrameRate" (UInt32, frames a second) and "Exposure" (UInt32, microseconds) in "AcquisitionControl":
//   integer views of the device's own "AcquisitionFrameRate(Abs)" and "ExposureTime(Abs)", which they read
//   and write.
// Nothing else is added: a feature the device does not have (a look-up table, a line order) is absent.

#include "genicam/NodeMap.h"

#include <functional>
#include <memory>

typedef struct _ArvDevice ArvDevice;

namespace Quorvane::detail {

// The hooks use `device` (borrowed): callers keep it alive and stop using the map's nodes (through its
// access token) before they release it. onAcquisitionStart runs on the writing thread just before the
// device's "AcquisitionStart" command.
std::shared_ptr<NodeMap> buildAravisNodeMap(ArvDevice* device, std::function<void()> onAcquisitionStart);

} // namespace Quorvane::detail
