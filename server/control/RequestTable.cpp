/*
 * Maps each request type to a serving function and a failure reply in a 57-row table built at
 * compile time. serveRequest reads the received request's type, looks up the row and calls serve.
 * Serve decodes the request record, calls the controller or a camera, sends exactly one reply of
 * that request's form and returns the error to log. If serve throws a std::exception, the row's
 * replyFailure sends that same form's default record with GENERAL and the exception text, so the
 * client still gets a reply it can parse. For a type without a row, serveRequest only logs.
 */
#include "control/RequestTable.h"

#include "control/CaptureController.h"
#include "control/RequestHandlers.h"
#include "control/RequestReplyServer.h"
#include "control/Version.h"
#include "tessel/Protocol.h"

#include <array>
#include <spdlog/spdlog.h>
#include <spdlog/stopwatch.h>

namespace {

using tessel::Error;

// Built fresh in serveRequest for each request. It only refers to the server and controller, which
// outlive the call.
struct Context {
    CRequestReplyServer& server;
    CCaptureController& controller;
};

// One row of the request table: how the request is served, and how its reply form looks when the operation
// could not produce one (the form's default record with the given result).
struct Row {
    // Captureless lambdas convert to this plain function pointer, which is what lets the whole
    // table be constexpr. A null serve marks an unused type.
    Error (*serve)(Context&);
    // Always a failWith<Body> whose Body matches the body type of that row's normal reply.
    void (*replyFailure)(CRequestReplyServer&, const tessel::Result&);
};

// prepareReplyRecord rewrites the header and default-constructs Body in place. A reply that serve
// had prepared but not yet sent when it threw, as in GET_SYS_INFO, is therefore replaced rather
// than mixed. The send result is not checked.
template <typename Body> void failWith(CRequestReplyServer& server, const tessel::Result& result) {
    server.prepareReplyRecord<Body>(result);
    server.sendPreparedReply();
}

// Camera-list request and reply records hold at most kMaxCameras entries.
template <typename List> using CameraList = tessel::StaticVector<List, tessel::kMaxCameras>;

// These must keep the layouts used by sendAppVersionReply and sendTransferFileReply, 16 and 256
// characters. Otherwise failure replies would differ in size from successful ones.
struct VersionText {
    char text[16];
};
struct PathText {
    char text[256];
};

// A span over begin() to end() of the list, without copying. It points into the caller's request
// record, which therefore must live until the controller call returns, as the lambda locals do.
template <typename T> std::span<const T> counted(const tessel::StaticVector<T, tessel::kMaxCameras>& list) {
    return {list.begin(), list.end()};
}

// Many requests have a bare serial as their entire body.
tessel::serial_id_t requestedSerial(const CRequestReplyServer& server) {
    return server.requestRecord<tessel::serial_id_t>();
}

// Pairs with failWith<uint8_t>: a status reply with a one-byte body. It returns the error so serve
// can hand it on for logging.
Error statusOf(CRequestReplyServer& server, Error error) {
    server.sendStatusReply(error);
    return error;
}

// Rows are indexed by RequestType; index 0 is unused.
using Table = std::array<Row, 57>;

// Version, host, status, operator messages and the discovered cameras.
constexpr void addSystemRequests(Table& t) {
    // This row never fails by itself; the reply is always SUCCESS with the built-in version text.
    t[GET_TARN_APP_VERSION] = {[](Context& c) {
                                   c.server.sendAppVersionReply(server::kProgramVersion);
                                   return tessel::SUCCESS;
                               },
                               failWith<VersionText>};
    t[GET_SYS_INFO] = {[](Context& c) {
                           // Prepared in place so the controller fills the reply buffer directly.
                           // The header is SUCCESS before getSystemInfo runs, so failure reaches
                           // the client only as an exception.
                           auto& info = c.server.prepareReplyRecord<tessel::ServerHostInfo>(
                               tessel::Result(tessel::SUCCESS, ""));
                           c.controller.getSystemInfo(info);
                           c.server.sendPreparedReply();
                           return tessel::SUCCESS;
                       },
                       failWith<tessel::ServerHostInfo>};
    t[CPU_PERFORMANCE_SCALING] = {[](Context& c) {
                                      // The request body is one byte, and any nonzero value counts
                                      // as true. The result's message travels in the reply header.
                                      const auto result = c.controller.setCpuPerformanceScaling(
                                          c.server.requestRecord<uint8_t>() != 0);
                                      c.server.sendResultReply(result);
                                      return result.error;
                                  },
                                  failWith<uint8_t>};
    t[GET_SYSTEM_DEVICES] = {[](Context& c) {
                                 // Same in-place pattern as GET_SYS_INFO: the controller fills the
                                 // reply buffer, and the header is already SUCCESS.
                                 auto& devices = c.server.prepareReplyRecord<tessel::SystemDeviceInfo>(
                                     tessel::Result(tessel::SUCCESS, ""));
                                 c.controller.getSystemDevices(devices);
                                 c.server.sendPreparedReply();
                                 return tessel::SUCCESS;
                             },
                             failWith<tessel::SystemDeviceInfo>};
    t[GET_TARN_STATUS] = {[](Context& c) {
                              // The status record is filled straight into the reply buffer as
                              // well, always with SUCCESS.
                              auto& status = c.server.prepareReplyRecord<tessel::SystemStatus>(
                                  tessel::Result(tessel::SUCCESS, ""));
                              c.controller.getStatus(status);
                              c.server.sendPreparedReply();
                              return tessel::SUCCESS;
                          },
                          failWith<tessel::SystemStatus>};
    t[GET_SYSTEM_MESSAGES] = {[](Context& c) {
                                  // The controller fills the vector and sets more when further
                                  // messages remain beyond this reply.
                                  std::vector<tessel::SystemMessage> messages;
                                  bool more = false;
                                  const auto result = c.controller.getSystemMessages(messages, more);
                                  c.server.sendSystemMessagesReply(result, messages, more);
                                  return result.error;
                              },
                              failWith<SystemMessageResponseInfo>};
    t[GET_CAMERA_CONFIG] = {[](Context& c) {
                                // The header is always SUCCESS. Per the list-reply rule, entries
                                // past kMaxCameras are dropped.
                                c.server.sendCameraConfigReply(tessel::SUCCESS,
                                                               c.controller.getCameraConfig());
                                return tessel::SUCCESS;
                            },
                            failWith<CameraList<tessel::CameraDiscoveryInfo>>};
    t[FORCE_UNOPENED_CAMERA_IP] = {
        [](Context& c) {
            // The request body is a CameraIpInfo; the controller's error becomes a status reply.
            return statusOf(
                c.server, c.controller.forceUnopenedCameraIp(c.server.requestRecord<tessel::CameraIpInfo>()));
        },
        failWith<uint8_t>};
    t[FORCE_CAMERA_REBOOT] = {[](Context& c) {
                                  // Only the serial is read. The camera is found by the
                                  // controller, not looked up here.
                                  return statusOf(c.server,
                                                  c.controller.forceCameraReboot(requestedSerial(c.server)));
                              },
                              failWith<uint8_t>};
}

// Storage devices, RAM disks, emptying folders and file transfer.
constexpr void addStorageRequests(Table& t) {
    t[MOUNT_STORAGE_DEVICE] = {[](Context& c) {
                                   // Mount and unmount both take a StorageDeviceMount record and
                                   // answer with a bare status.
                                   return statusOf(c.server,
                                                   c.controller.mountStorageDevice(
                                                       c.server.requestRecord<tessel::StorageDeviceMount>()));
                               },
                               failWith<uint8_t>};
    t[UNMOUNT_STORAGE_DEVICE] = {[](Context& c) {
                                     return statusOf(
                                         c.server, c.controller.unmountStorageDevice(
                                                       c.server.requestRecord<tessel::StorageDeviceMount>()));
                                 },
                                 failWith<uint8_t>};
    t[START_FORMAT_STORAGE_DEVICE] = {[](Context& c) {
                                          // This only starts the format. The client then polls
                                          // GET_FORMAT_STORAGE_DEVICE_PROGRESS with the same
                                          // StorageDeviceMount.
                                          const auto result = c.controller.startFormatStorageDevice(
                                              c.server.requestRecord<tessel::StorageDeviceMount>());
                                          c.server.sendResultReply(result);
                                          return result.error;
                                      },
                                      failWith<uint8_t>};
    t[GET_FORMAT_STORAGE_DEVICE_PROGRESS] = {
        [](Context& c) {
            // The progress record carries its own leading result, which sendFormatProgressReply
            // copies into the header. The same error is returned for logging.
            const auto progress = c.controller.getFormatStorageDeviceProgress(
                c.server.requestRecord<tessel::StorageDeviceMount>());
            c.server.sendFormatProgressReply(progress);
            return progress.result.error;
        },
        failWith<tessel::StorageDeviceFormatProgress>};
    t[CREATE_RAMDISK] = {[](Context& c) {
                             // The header error is taken from the response's own error field.
                             const auto response = c.controller.createRamDisk(
                                 c.server.requestRecord<tessel::CreateRamDiskRequest>());
                             c.server.sendCreateRamDiskReply(response);
                             return response.error;
                         },
                         failWith<tessel::CreateRamDiskResponse>};
    t[DELETE_DIRECTORIES] = {
        [](Context& c) {
            // Up to kMaxDeletePaths paths. Each path's outcome is in the results list, while the
            // header stays SUCCESS even if some deletions failed.
            const auto request = c.server.requestRecord<
                tessel::StaticVector<tessel::DeletePathRequestInfo, tessel::kMaxDeletePaths>>();
            const auto results = c.controller.deleteDirectories({request.begin(), request.end()});
            c.server.sendDeleteDirectoriesReply(tessel::SUCCESS, results);
            return tessel::SUCCESS;
        },
        failWith<tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>>};
    // handleTransferFile reads the content that follows the request. Its failure form is the same
    // 256-character path reply.
    t[TRANSFER_FILE] = {[](Context& c) { return handleTransferFile(c.server); }, failWith<PathText>};
}

// Export, plug-ins, firmware updates and network adapters.
constexpr void addExportPluginFirmwareNicRequests(Table& t) {
    t[EXPORT_IMAGES] = {[](Context& c) {
                            // The export job is taken on the heap, as it is too large for the
                            // stack.
                            const auto job = c.server.requestRecordOnHeap<tessel::ExportJob>();
                            const auto refused = c.controller.exportImages(*job);
                            // Any refused entry turns the header into GENERAL. Example: two
                            // refused exports give GENERAL and two ExportError records; none gives
                            // SUCCESS and an empty list.
                            const Error r = refused.empty() ? tessel::SUCCESS : tessel::GENERAL;
                            c.server.sendExportImagesReply(r, refused);
                            return r;
                        },
                        failWith<tessel::StaticVector<tessel::ExportError, tessel::kMaxExportErrors>>};
    t[CANCEL_EXPORT] = {[](Context& c) { return statusOf(c.server, c.controller.cancelExport()); },
                        failWith<uint8_t>};
    t[GET_EXPORT_PROGRESS] = {[](Context& c) {
                                  // The progress record is filled in place with a SUCCESS header.
                                  auto& progress = c.server.prepareReplyRecord<ExportProgressResponseInfo>(
                                      tessel::Result(tessel::SUCCESS, ""));
                                  c.controller.getExportProgress(progress);
                                  c.server.sendPreparedReply();
                                  return tessel::SUCCESS;
                              },
                              failWith<ExportProgressResponseInfo>};
    t[GET_PLUGINS] = {[](Context& c) {
                          // The result carries the header's error and message; the plug-in list
                          // follows, capped at kMaxPlugins.
                          std::vector<tessel::PluginInfo> plugins;
                          const auto result = c.controller.getPlugins(plugins);
                          c.server.sendPluginsReply(result, plugins);
                          return result.error;
                      },
                      failWith<tessel::StaticVector<tessel::PluginInfo, tessel::kMaxPlugins>>};
    t[UPLOAD_PLUGIN] = {[](Context& c) {
                            // The request is a 256-character path text, the same layout the
                            // TRANSFER_FILE reply uses.
                            const auto result = c.controller.uploadPlugin(
                                tessel::readText(c.server.requestRecord<PathText>().text));
                            c.server.sendResultReply(result);
                            return result.error;
                        },
                        failWith<uint8_t>};
    t[FIRMWARE_UPDATE_START] = {
        [](Context& c) {
            // The header is always SUCCESS; how the update start went is in the
            // FirmwareUpdateResponseInfo record itself.
            c.server.sendFirmwareUpdateReply(
                tessel::SUCCESS,
                c.controller.startFirmwareUpdate(c.server.requestRecord<FirmwareUpdateRequestInfo>()));
            return tessel::SUCCESS;
        },
        failWith<tessel::FirmwareUpdateResponseInfo>};
    t[UPDATE_CHECK] = {[](Context& c) {
                           auto* camera = c.controller.getCamera(requestedSerial(c.server));
                           // An unknown serial gets OUT_OF_RANGE with an all-zero status record.
                           if (camera == nullptr) {
                               tessel::FirmwareUpdateStatus zero;
                               std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
                               c.server.sendUpdateCheckReply(tessel::OUT_OF_RANGE, zero);
                               return tessel::OUT_OF_RANGE;
                           }
                           c.server.sendUpdateCheckReply(tessel::SUCCESS, camera->getUpdateStatus());
                           return tessel::SUCCESS;
                       },
                       failWith<tessel::FirmwareUpdateStatus>};
    t[SET_NIC_CONFIG] = {[](Context& c) {
                             // The request list is read onto the heap, while the response list is
                             // built in the reply buffer. setNicConfig writes per-adapter outcomes
                             // into it, and the header stays SUCCESS.
                             const auto request =
                                 c.server.requestRecordOnHeap<tessel::SetNicConfigRequestList>();
                             auto& response = c.server.prepareReplyRecord<tessel::SetNicConfigResponseList>(
                                 tessel::Result(tessel::SUCCESS, ""));
                             c.controller.setNicConfig(*request, response);
                             c.server.sendPreparedReply();
                             return tessel::SUCCESS;
                         },
                         failWith<tessel::SetNicConfigResponseList>};
}

// One camera: opening, parameters, streaming, preview, address and clock.
constexpr void addCameraRequests(Table& t) {
    t[OPEN_CAMERA] = {[](Context& c) {
                          // The response's own leading result becomes the reply header.
                          const auto response = c.controller.openCamera(
                              c.server.requestRecord<tessel::OpenCameraRequestInfo>());
                          c.server.sendOpenCameraReply(response);
                          return response.result.error;
                      },
                      failWith<tessel::OpenCameraResponseInfo>};
    t[GET_CAMERA_CAPS] = {[](Context& c) {
                              // The caps record's error field serves as the header error and as
                              // the logged result.
                              const auto caps = c.controller.getCameraCaps(requestedSerial(c.server));
                              c.server.sendCameraCapsReply(caps);
                              return caps.error;
                          },
                          failWith<tessel::CameraCapsResponseInfo>};
    // The value reply and its raw records are sent by the handler. failWith<int32_t> matches the
    // value reply's form.
    t[GET_PARAMETER_LIST] = {[](Context& c) { return handleGetParameterList(c.server, c.controller); },
                             failWith<int32_t>};
    t[SET_PARAMETERS] = {[](Context& c) {
                             const auto request = c.server.requestRecord<SetParametersRequestInfo>();
                             auto* camera = c.controller.getCamera(request.serial);
                             // For an unknown camera a default-constructed response is sent, and
                             // its error field becomes the header error.
                             const auto response = camera != nullptr
                                                       ? camera->setParameters({request.parameters.begin(),
                                                                                request.parameters.end()})
                                                       : tessel::SetParametersResponseInfo{};
                             c.server.sendSetParametersReply(response.error, response);
                             return response.error;
                         },
                         failWith<tessel::SetParametersResponseInfo>};
    t[GET_PARAMETERS] = {
        [](Context& c) {
            const auto request = c.server.requestRecord<GetParametersRequestInfo>();
            auto* camera = c.controller.getCamera(request.serial);
            // An unknown camera gets OUT_OF_RANGE with an empty list.
            if (camera == nullptr) {
                c.server.sendParametersReply(tessel::OUT_OF_RANGE, {});
                return tessel::OUT_OF_RANGE;
            }
            c.server.sendParametersReply(tessel::SUCCESS,
                                         camera->getParameters({request.names.begin(), request.names.end()}));
            return tessel::SUCCESS;
        },
        failWith<tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>>};
    t[START_STREAMING] = {[](Context& c) {
                              const auto request = c.server.requestRecord<tessel::StreamingRequestInfo>();
                              auto* camera = c.controller.getCamera(request.serial);
                              tessel::StreamingResponseInfo response;
                              // Without a camera, only the result is set, to OUT_OF_RANGE; the
                              // rest of the response keeps its defaults.
                              if (camera != nullptr) {
                                  response = camera->startStreaming(request);
                              } else {
                                  response.result = tessel::Result(tessel::OUT_OF_RANGE, "");
                              }
                              c.server.sendStreamingReply(response);
                              return response.result.error;
                          },
                          failWith<tessel::StreamingResponseInfo>};
    t[STOP_STREAMING] = {[](Context& c) {
                             auto* camera = c.controller.getCamera(requestedSerial(c.server));
                             // For an unknown serial the default response is sent, and its error
                             // becomes the header error.
                             const auto response = camera != nullptr ? camera->stopStreaming()
                                                                     : tessel::StopStreamingResponseInfo{};
                             c.server.sendStopStreamingReply(response);
                             return response.error;
                         },
                         failWith<tessel::StopStreamingResponseInfo>};
    t[START_THUMBNAIL] = {[](Context& c) {
                              const auto request = c.server.requestRecord<StartThumbnailRequestInfo>();
                              auto* camera = c.controller.getCamera(request.serial);
                              if (camera == nullptr) {
                                  return statusOf(c.server, tessel::OUT_OF_RANGE);
                              }
                              // The preview is sent to this connection's peer address at the UDP
                              // port the client asked for, with the requested size factor and
                              // frame rate.
                              return statusOf(c.server, static_cast<Error>(camera->startImagePreview(
                                                            c.server.peerAddress(), request.udpPort,
                                                            request.sizeFactor, request.thumbnailFps)));
                          },
                          failWith<uint8_t>};
    t[STOP_THUMBNAIL] = {[](Context& c) {
                             auto* camera = c.controller.getCamera(requestedSerial(c.server));
                             // The camera's int result is cast to Error; an unknown serial gives
                             // OUT_OF_RANGE.
                             return statusOf(c.server, camera != nullptr
                                                           ? static_cast<Error>(camera->stopImagePreview())
                                                           : tessel::OUT_OF_RANGE);
                         },
                         failWith<uint8_t>};
    t[CLOSE_CAMERA] = {[](Context& c) {
                           auto* camera = c.controller.getCamera(requestedSerial(c.server));
                           return statusOf(c.server, camera != nullptr ? static_cast<Error>(camera->close())
                                                                       : tessel::OUT_OF_RANGE);
                       },
                       failWith<uint8_t>};
    // The removal is left to the controller by serial, not looked up through getCamera.
    t[REMOVE_CAMERA] = {
        [](Context& c) { return statusOf(c.server, c.controller.removeCamera(requestedSerial(c.server))); },
        failWith<uint8_t>};
    t[RESET_ALL_CAMERAS_ERRORS] = {
        [](Context& c) { return statusOf(c.server, c.controller.resetAllCamerasErrors()); },
        failWith<uint8_t>};
    t[SET_PERSISTENT_IP] = {[](Context& c) {
                                const auto request = c.server.requestRecord<SetPersistentIpRequestInfo>();
                                // The camera is found by the serial inside the request's camera
                                // record, and its ip and mask are applied as the persistent
                                // address.
                                auto* camera = c.controller.getCamera(request.camera.serial);
                                if (camera == nullptr) {
                                    return statusOf(c.server, tessel::OUT_OF_RANGE);
                                }
                                return statusOf(c.server, static_cast<Error>(camera->setPersistentIp(
                                                              request.camera.ip, request.camera.mask)));
                            },
                            failWith<uint8_t>};
    t[GET_CURRENT_TIMESTAMP] = {[](Context& c) {
                                    const auto serial = requestedSerial(c.server);
                                    auto* camera = c.controller.getCamera(serial);
                                    tessel::GetCurrentTimestampResponseInfo response;
                                    if (camera != nullptr) {
                                        // An unknown camera's reply still echoes the requested
                                        // serial, so the client can match it, with OUT_OF_RANGE.
                                        response = camera->getCurrentTimestamp();
                                    } else {
                                        response.serial = serial;
                                        response.error = tessel::OUT_OF_RANGE;
                                    }
                                    c.server.sendCurrentTimestampReply(response.error, response);
                                    return response.error;
                                },
                                failWith<tessel::GetCurrentTimestampResponseInfo>};
}

// Lists of cameras: opening, parameter broadcasts, streaming and look-up tables.
constexpr void addCameraListRequests(Table& t) {
    t[OPEN_CAMERA_LIST] = {
        [](Context& c) {
            const auto request = c.server.requestRecord<CameraList<tessel::OpenCameraRequestInfo>>();
            // The header is always SUCCESS; each camera's outcome is its entry's own result.
            c.server.sendOpenCameraListReply(tessel::SUCCESS, c.controller.openCameraList(counted(request)));
            return tessel::SUCCESS;
        },
        failWith<CameraList<tessel::OpenCameraResponseInfo>>};
    t[SET_PARAMETERS_BROADCAST] = {[](Context& c) {
                                       const auto request =
                                           c.server.requestRecord<BroadcastParametersRequestInfo>();
                                       // The whole broadcast record goes to the controller, which
                                       // returns one response per camera.
                                       c.server.sendBroadcastParametersReply(
                                           tessel::SUCCESS, c.controller.setParametersBroadcast(request));
                                       return tessel::SUCCESS;
                                   },
                                   failWith<CameraList<tessel::SetParametersResponseInfo>>};
    t[START_STREAMING_LIST] = {[](Context& c) {
                                   const auto request =
                                       c.server.requestRecord<CameraList<tessel::StreamingRequestInfo>>();
                                   // The list of start requests is passed as a span over the
                                   // request record; per-camera results come back and the header
                                   // is SUCCESS.
                                   c.server.sendStreamingListReply(
                                       tessel::SUCCESS, c.controller.startStreamingList(counted(request)));
                                   return tessel::SUCCESS;
                               },
                               failWith<CameraList<tessel::StreamingResponseInfo>>};
    t[STOP_STREAMING_LIST] = {[](Context& c) {
                                  // SerialList is the body of the list stops and the record-limit
                                  // query.
                                  const auto serials = c.server.requestRecord<SerialList>();
                                  c.server.sendStopStreamingListReply(
                                      tessel::SUCCESS, c.controller.stopStreamingList(counted(serials)));
                                  return tessel::SUCCESS;
                              },
                              failWith<CameraList<tessel::StopStreamingResponseInfo>>};
    t[SET_LUT] = {[](Context& c) {
                      // The LUT request is read onto the heap. Cameras and table entries go to
                      // setLut as two separate spans.
                      const auto request = c.server.requestRecordOnHeap<SetLutRequestInfo>();
                      c.server.sendSetLutReply(
                          tessel::SUCCESS,
                          c.controller.setLut(counted(request->cameras),
                                              {request->entries.begin(), request->entries.end()}));
                      return tessel::SUCCESS;
                  },
                  failWith<CameraList<tessel::ResponseInfo>>};
}

// Recording, one camera or a list, its limits and progress, and recorded frames.
constexpr void addRecordingRequests(Table& t) {
    t[START_RECORD] = {[](Context& c) {
                           // The response's own leading result becomes the header, as with
                           // OPEN_CAMERA.
                           const auto response = c.controller.startRecord(
                               c.server.requestRecord<tessel::StartRecordingRequestInfo>());
                           c.server.sendStartRecordingReply(response);
                           return response.result.error;
                       },
                       failWith<tessel::StartRecordingResponseInfo>};
    t[START_RECORD_LIST] = {
        [](Context& c) {
            // The list of start-recording requests is read onto the heap, unlike the other camera
            // lists.
            const auto request =
                c.server.requestRecordOnHeap<CameraList<tessel::StartRecordingRequestInfo>>();
            c.server.sendStartRecordingListReply(tessel::SUCCESS,
                                                 c.controller.startRecordList(counted(*request)));
            return tessel::SUCCESS;
        },
        failWith<CameraList<tessel::StartRecordingResponseInfo>>};
    t[STOP_RECORD] = {[](Context& c) {
                          auto* camera = c.controller.getCamera(requestedSerial(c.server));
                          // For an unknown serial the default response is sent with an empty
                          // failure text.
                          const auto response = camera != nullptr ? camera->stopRecording()
                                                                  : tessel::StopRecordingResponseInfo{};
                          // A refused stop keeps the reason of the stop that ended the take before.
                          c.server.sendStopRecordReply(response, camera != nullptr &&
                                                                         response.error != tessel::PERMISSION
                                                                     ? camera->stopFailure()
                                                                     : std::string{});
                          return response.error;
                      },
                      failWith<tessel::StopRecordingResponseInfo>};
    t[STOP_RECORD_LIST] = {[](Context& c) {
                               const auto serials = c.server.requestRecord<SerialList>();
                               std::string failures;
                               // The controller appends each failed stop to failures, and that
                               // text goes out as the header message. The header error stays
                               // SUCCESS, and each camera's error is in its own record.
                               const auto stopped = c.controller.stopRecordList(counted(serials), &failures);
                               c.server.sendStopRecordListReply(tessel::Result(tessel::SUCCESS, failures),
                                                                stopped);
                               return tessel::SUCCESS;
                           },
                           failWith<CameraList<tessel::StopRecordingResponseInfo>>};
    t[GET_RECORD_LIMIT_INFO_LIST] = {[](Context& c) {
                                         const auto serials = c.server.requestRecord<SerialList>();
                                         // One limit-info record per requested serial, and always
                                         // SUCCESS in the header.
                                         c.server.sendRecordLimitInfoListReply(
                                             tessel::SUCCESS,
                                             c.controller.getRecordLimitInfoList(counted(serials)));
                                         return tessel::SUCCESS;
                                     },
                                     failWith<CameraList<tessel::GetRecordLimitInfoResponseInfo>>};
    t[SET_RECORD_LIMIT_LIST] = {
        [](Context& c) {
            const auto request = c.server.requestRecord<CameraList<tessel::SetRecordLimitRequestInfo>>();
            c.server.sendSetRecordLimitListReply(tessel::SUCCESS,
                                                 c.controller.setRecordLimitList(counted(request)));
            return tessel::SUCCESS;
        },
        failWith<CameraList<tessel::SetRecordLimitResponseInfo>>};
    t[GET_CURRENT_RECORD_INFO] = {
        [](Context& c) {
            const auto serial = requestedSerial(c.server);
            auto* camera = c.controller.getCamera(serial);
            if (camera == nullptr) {
                tessel::RecordingProgressUpdate none;
                // -1 in taskProcessingTime marks the record sent for an unknown camera.
                none.taskProcessingTime = -1;
                c.server.sendCurrentRecordInfoReply(tessel::OUT_OF_RANGE, none);
                return tessel::OUT_OF_RANGE;
            }
            const auto info = camera->getCurrentRecordInfo();
            spdlog::debug("SerialId: {}, record update {}/{} active: {} proc time: {} us", serial,
                          info.framesSaved, info.framesToSave, info.isActive, info.taskProcessingTime);
            c.server.sendCurrentRecordInfoReply(tessel::SUCCESS, info);
            return tessel::SUCCESS;
        },
        failWith<tessel::RecordingProgressUpdate>};
    // Any read exception is caught inside the handler, so this failure form only serves other
    // exceptions.
    t[GET_RECORD_METADATA] = {[](Context& c) { return handleGetRecordMetadata(c.server); },
                              failWith<tessel::RecordingMetadata>};
    t[GET_RECORD_FRAMES] = {[](Context& c) {
                                // The controller receives the server and sends the reply itself.
                                // failWith<ImageDimensions> matches sendRecordFramesReply's form.
                                return c.controller.getRecordFrames(
                                    c.server.requestRecord<GetRecordedFrameRequestInfo>(), c.server);
                            },
                            failWith<ImageDimensions>};
}

// Playback of a recording and the pipeline check.
constexpr void addPlaybackAndPipelineRequests(Table& t) {
    t[START_PLAYBACK] = {[](Context& c) {
                             // Playback is sent to this connection's peer address. The
                             // controller's int result serves both as the header error and as the
                             // reply value.
                             const int32_t result = c.controller.startPlayback(
                                 c.server.requestRecord<StartPlaybackRequestInfo>(), c.server.peerAddress());
                             c.server.sendPlaybackStartReply(result);
                             return static_cast<Error>(result);
                         },
                         failWith<int32_t>};
    t[STOP_PLAYBACK] = {[](Context& c) { return statusOf(c.server, c.controller.stopPlayback()); },
                        failWith<uint8_t>};
    t[CHANGE_PLAYBACK] = {[](Context& c) {
                              // Here the header is always SUCCESS and the controller's result is
                              // only the reply value.
                              const int32_t result = c.controller.changePlayback(
                                  c.server.requestRecord<ChangePlaybackRequestInfo>());
                              c.server.sendValueReply(tessel::SUCCESS, result);
                              return tessel::SUCCESS;
                          },
                          failWith<int32_t>};
    t[START_PIPELINE] = {[](Context& c) {
                             const auto request =
                                 c.server.requestRecordOnHeap<tessel::StartPipelineRequestInfo>();
                             // The response's own leading result becomes the header.
                             const auto response = c.controller.startPipeline(*request);
                             c.server.sendStartPipelineReply(response);
                             return response.error;
                         },
                         failWith<tessel::StartPipelineResponseInfo>};
}

constexpr Table makeTable() {
    // Each add function assigns distinct rows, so their order does not change the table. A row
    // assigned twice would keep the later one.
    Table t{};
    addSystemRequests(t);
    addStorageRequests(t);
    addExportPluginFirmwareNicRequests(t);
    addCameraRequests(t);
    addCameraListRequests(t);
    addRecordingRequests(t);
    addPlaybackAndPipelineRequests(t);
    return t;
}

// Evaluated at compile time, so the table exists before any request and is never written
// afterwards.
constexpr auto kTable = makeTable();

} // namespace

// Precondition: the server holds a request just taken in by receiveRequest, since the type and
// every request record are read from its buffers.
void serveRequest(CRequestReplyServer& server, CCaptureController& controller) {
    spdlog::stopwatch watch;
    const int32_t type = server.requestType();
    const std::string name = tessel::requestTypeName(type);
    spdlog::info("New Request: {}", name);

    Error r = tessel::OUT_OF_RANGE;
    // Type 0, negative types and types at or past 57 are refused before indexing, as are rows
    // never assigned.
    if (type <= 0 || type >= static_cast<int32_t>(kTable.size()) ||
        kTable[static_cast<std::size_t>(type)].serve == nullptr) {
        spdlog::warn("Unknown command {}", name);
    } else {
        const Row& row = kTable[static_cast<std::size_t>(type)];
        Context context{server, controller};
        // Only std::exception is caught. The failure reply carries GENERAL and the exception text
        // as the header message.
        try {
            r = row.serve(context);
        } catch (const std::exception& e) {
            spdlog::error("{} failed: {}", name, e.what());
            r = tessel::GENERAL;
            row.replyFailure(server, tessel::Result(r, e.what()));
        }
    }
    // The logged time covers the whole request, including sending the reply.
    spdlog::info("{} returned {} [responseTime:{}]", name, tessel::errorName(r), watch);
}
