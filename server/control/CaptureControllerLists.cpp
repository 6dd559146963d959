// The capture controller's requests on lists of cameras: opening, parameter broadcasts, look-up tables and
// streaming. Recording lists are with the recording requests.

#include "control/ControllerFanOut.h"
#include "tessel/Records.h"

#include <algorithm>
#include <future>
#include <spdlog/spdlog.h>
#include <spdlog/stopwatch.h>

std::vector<tessel::OpenCameraResponseInfo>
CCaptureController::openCameraList(std::span<const tessel::OpenCameraRequestInfo> requests) {
    spdlog::stopwatch watch;
    // openCamera replaces a registered camera of the same serial, so two tasks for one serial would destroy
    // the camera the other is still opening: a serial named again shares the task of its first entry.
    std::vector<std::future<tessel::OpenCameraResponseInfo>> opens;
    opens.reserve(requests.size());
    std::vector<std::size_t> taskOfEntry;
    taskOfEntry.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto first =
            std::find_if(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(i),
                         [&](const auto& earlier) { return earlier.serial == requests[i].serial; });
        if (first != requests.begin() + static_cast<std::ptrdiff_t>(i)) {
            taskOfEntry.push_back(taskOfEntry[static_cast<std::size_t>(first - requests.begin())]);
            continue;
        }
        taskOfEntry.push_back(opens.size());
        opens.push_back(
            std::async(std::launch::async, [this, request = requests[i]] { return openCamera(request); }));
    }
    std::vector<tessel::OpenCameraResponseInfo> results;
    results.reserve(opens.size());
    for (auto& open : opens) {
        results.push_back(open.get());
    }
    std::vector<tessel::OpenCameraResponseInfo> responses;
    responses.reserve(requests.size());
    for (const std::size_t task : taskOfEntry) {
        responses.push_back(results[task]);
    }
    spdlog::debug("Time to open camera list: {} s", watch);
    return responses;
}

std::vector<tessel::SetParametersResponseInfo>
CCaptureController::setParametersBroadcast(const BroadcastParametersRequestInfo& request) {
    const std::span<const tessel::CAMERA_PARAMETER> parameters{request.parameters.begin(),
                                                               request.parameters.end()};
    // The parameters stay in the request thread's record; the fan-out returns only after its last task.
    return forEachListedCamera<tessel::SetParametersResponseInfo>(
        std::span<const tessel::serial_id_t>{request.cameras.begin(), request.cameras.end()},
        control::ReplyOrder::RequestOrder,
        [parameters](CZytCamera& camera, tessel::serial_id_t) { return camera.setParameters(parameters); });
}

std::vector<tessel::StreamingResponseInfo>
CCaptureController::startStreamingList(std::span<const tessel::StreamingRequestInfo> requests) {
    spdlog::stopwatch watch;
    auto responses = forEachListedCamera<tessel::StreamingResponseInfo>(
        requests, control::ReplyOrder::UnknownCamerasFirst,
        [](CZytCamera& camera, const tessel::StreamingRequestInfo& request) {
            return camera.startStreaming(request);
        });
    spdlog::debug("Time to start camera list streaming: {} s", watch);
    return responses;
}

std::vector<tessel::StopStreamingResponseInfo>
CCaptureController::stopStreamingList(std::span<const tessel::serial_id_t> serials) {
    spdlog::stopwatch watch;
    auto responses = forEachListedCamera<tessel::StopStreamingResponseInfo>(
        serials, control::ReplyOrder::UnknownCamerasFirst,
        [](CZytCamera& camera, tessel::serial_id_t) { return camera.stopStreaming(); });
    spdlog::debug("Time to stop camera list streaming: {} s", watch);
    return responses;
}

std::vector<tessel::ResponseInfo> CCaptureController::setLut(std::span<const tessel::serial_id_t> serials,
                                                             std::span<const uint32_t> lut) {
    // The table stays in the request thread's record; the fan-out returns only after its last task.
    return forEachListedCamera<tessel::ResponseInfo>(
        serials, control::ReplyOrder::RequestOrder, [lut](CZytCamera& camera, tessel::serial_id_t) {
            return tessel::ResponseInfo{static_cast<tessel::Error>(camera.setLut(lut)), camera.getId()};
        });
}
