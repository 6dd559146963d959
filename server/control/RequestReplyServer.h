#pragma once
// The server's end of the request/reply connection. One request buffer and one reply buffer, both part of the
// object: replies of any size up to 1 MiB are built in place and go out in one send, without allocation.
// Only the request thread touches it.

#include "tessel/Framing.h"
#include "tessel/Records.h"
#include "tessel/TcpipServer.h"
#include "tessel/WireBools.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

class CRequestReplyServer : public tessel::CTcpipServer {
public:
    CRequestReplyServer();
    ~CRequestReplyServer() override = default;

    // Receives one whole request: 0, or CONNECTION_RESET on any failure or a malformed body size.
    // Bytes of the buffer past the received body read as zero, never as leftovers of an earlier request.
    int32_t receiveRequest();

    int32_t requestType() const { return request_.header.type; }
    int32_t requestBodySize() const { return request_.header.bodySize; }
    const uint8_t* requestBody() const { return request_.body; }

    // The request record of type T from the start of the request buffer, whatever the body size, with its
    // bool fields made 0 or 1.
    template <typename T> T requestRecord() const {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= tessel::kMaxBodySize);
        T record;
        std::memcpy(static_cast<void*>(&record), request_.body, sizeof(T));
        tessel::normalizeBools(record);
        return record;
    }
    // The same for records too large for the stack.
    template <typename T> std::unique_ptr<T> requestRecordOnHeap() const {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= tessel::kMaxBodySize);
        auto record = std::make_unique<T>();
        std::memcpy(static_cast<void*>(record.get()), request_.body, sizeof(T));
        tessel::normalizeBools(*record);
        return record;
    }

    // Writes the result into the reply header and a default T into the reply body; the caller fills the
    // returned record and then calls sendPreparedReply.
    template <typename T> T& prepareReplyRecord(const tessel::Result& result) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= tessel::kMaxBodySize);
        static_assert(alignof(T) <= alignof(Reply));
        setHeader(result.error, result.message);
        reply_.header.bodySize = static_cast<int32_t>(sizeof(T));
        return *std::construct_at(reinterpret_cast<T*>(reply_.body));
    }
    // Sends header and body in one send: 0, or CONNECTION_RESET.
    int32_t sendPreparedReply();

    // --- reply forms ------------------------------------------------------------------------------------
    int32_t sendStatusReply(tessel::Error error);
    int32_t sendResultReply(const tessel::Result& result);
    int32_t sendValueReply(tessel::Error error, int32_t value);
    int32_t sendAppVersionReply(std::string_view version);

    // "record E": header error from the argument, empty message.
    template <typename T> int32_t sendRecordReply(tessel::Error error, const T& record) {
        prepareReplyRecord<T>(tessel::Result(error, "")) = record;
        return sendPreparedReply();
    }
    // "own": header error and message are the record's own leading tessel::Result.
    template <typename T> int32_t sendOwnResultRecordReply(const T& record) {
        static_assert(sizeof(T) >= sizeof(tessel::Result));
        tessel::Result head;
        std::memcpy(static_cast<void*>(&head), &record, sizeof(head));
        prepareReplyRecord<T>(head) = record;
        return sendPreparedReply();
    }
    // List replies: at most the list's capacity of elements, the rest dropped.
    template <typename List, typename Element>
    int32_t sendListReply(const tessel::Result& result, std::span<const Element> elements) {
        prepareReplyRecord<List>(result).assign(elements);
        return sendPreparedReply();
    }
    template <typename List, typename Element>
    int32_t sendListReply(tessel::Error error, std::span<const Element> elements) {
        return sendListReply<List, Element>(tessel::Result(error, ""), elements);
    }

    // --- named senders, one per reply of the request table ---------------------------------------------
    int32_t sendSysInfoReply(tessel::Error e, const tessel::ServerHostInfo& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendFormatProgressReply(const tessel::StorageDeviceFormatProgress& r) {
        return sendOwnResultRecordReply(r);
    }
    int32_t sendCreateRamDiskReply(const tessel::CreateRamDiskResponse& r) {
        return sendRecordReply(r.error, r);
    }
    int32_t sendTransferFileReply(tessel::Error e, std::string_view path);
    int32_t sendExportImagesReply(tessel::Error e, std::span<const tessel::ExportError> errors) {
        return sendListReply<tessel::StaticVector<tessel::ExportError, tessel::kMaxExportErrors>>(e, errors);
    }
    int32_t sendExportProgressReply(tessel::Error e, const ExportProgressResponseInfo& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendDeleteDirectoriesReply(tessel::Error e, std::span<const tessel::DeletePathResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>>(
            e, l);
    }
    int32_t sendFirmwareUpdateReply(tessel::Error e, const tessel::FirmwareUpdateResponseInfo& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendSystemDevicesReply(tessel::Error e, const tessel::SystemDeviceInfo& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendNicConfigReply(tessel::Error e, const tessel::SetNicConfigResponseList& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendCameraConfigReply(tessel::Error e, std::span<const tessel::CameraDiscoveryInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::CameraDiscoveryInfo, tessel::kMaxCameras>>(e, l);
    }
    int32_t sendTarnStatusReply(tessel::Error e, const tessel::SystemStatus& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendRecordMetadataReply(tessel::Error e, const tessel::RecordingMetadata& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendPluginsReply(const tessel::Result& result, std::span<const tessel::PluginInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::PluginInfo, tessel::kMaxPlugins>>(result, l);
    }
    int32_t sendSystemMessagesReply(const tessel::Result& result,
                                    std::span<const tessel::SystemMessage> messages, bool moreAvailable);
    int32_t sendOpenCameraReply(const tessel::OpenCameraResponseInfo& r) {
        return sendOwnResultRecordReply(r);
    }
    int32_t sendOpenCameraListReply(tessel::Error e, std::span<const tessel::OpenCameraResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::OpenCameraResponseInfo, tessel::kMaxCameras>>(e, l);
    }
    int32_t sendCameraCapsReply(const tessel::CameraCapsResponseInfo& r) {
        return sendRecordReply(r.error, r);
    }
    int32_t sendSetParametersReply(tessel::Error e, const tessel::SetParametersResponseInfo& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendBroadcastParametersReply(tessel::Error e,
                                         std::span<const tessel::SetParametersResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::SetParametersResponseInfo, tessel::kMaxCameras>>(e,
                                                                                                           l);
    }
    int32_t sendParametersReply(tessel::Error e, std::span<const GetParameterResponseInfo> l) {
        return sendListReply<
            tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>>(e, l);
    }
    int32_t sendStreamingReply(const tessel::StreamingResponseInfo& r) { return sendOwnResultRecordReply(r); }
    int32_t sendStreamingListReply(tessel::Error e, std::span<const tessel::StreamingResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::StreamingResponseInfo, tessel::kMaxCameras>>(e, l);
    }
    int32_t sendStartRecordingReply(const tessel::StartRecordingResponseInfo& r) {
        return sendOwnResultRecordReply(r);
    }
    int32_t sendStartRecordingListReply(tessel::Error e,
                                        std::span<const tessel::StartRecordingResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::StartRecordingResponseInfo, tessel::kMaxCameras>>(
            e, l);
    }
    int32_t sendStopStreamingReply(const tessel::StopStreamingResponseInfo& r) {
        return sendRecordReply(r.error, r);
    }
    int32_t sendStopStreamingListReply(tessel::Error e,
                                       std::span<const tessel::StopStreamingResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::StopStreamingResponseInfo, tessel::kMaxCameras>>(e,
                                                                                                           l);
    }
    int32_t sendSetLutReply(tessel::Error e, std::span<const tessel::ResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::ResponseInfo, tessel::kMaxCameras>>(e, l);
    }
    int32_t sendUpdateCheckReply(tessel::Error e, const tessel::FirmwareUpdateStatus& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendCurrentTimestampReply(tessel::Error e, const tessel::GetCurrentTimestampResponseInfo& r) {
        return sendRecordReply(e, r);
    }
    // The header's message says why a stop failed, the record having room only for its error code.
    int32_t sendStopRecordReply(const tessel::StopRecordingResponseInfo& r, const std::string& failure = {}) {
        prepareReplyRecord<tessel::StopRecordingResponseInfo>(tessel::Result(r.error, failure)) = r;
        return sendPreparedReply();
    }
    // result's message: why stops of the list failed, "<serial>: <reason>" joined by "; " (cut to fit).
    int32_t sendStopRecordListReply(const tessel::Result& result,
                                    std::span<const tessel::StopRecordingResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::StopRecordingResponseInfo, tessel::kMaxCameras>>(
            result, l);
    }
    int32_t sendRecordLimitInfoListReply(tessel::Error e,
                                         std::span<const tessel::GetRecordLimitInfoResponseInfo> l) {
        return sendListReply<
            tessel::StaticVector<tessel::GetRecordLimitInfoResponseInfo, tessel::kMaxCameras>>(e, l);
    }
    int32_t sendSetRecordLimitListReply(tessel::Error e,
                                        std::span<const tessel::SetRecordLimitResponseInfo> l) {
        return sendListReply<tessel::StaticVector<tessel::SetRecordLimitResponseInfo, tessel::kMaxCameras>>(
            e, l);
    }
    int32_t sendCurrentRecordInfoReply(tessel::Error e, const tessel::RecordingProgressUpdate& r) {
        return sendRecordReply(e, r);
    }
    int32_t sendRecordFramesReply(tessel::Error e, const ImageDimensions& r) { return sendRecordReply(e, r); }
    int32_t sendPlaybackStartReply(int32_t result) {
        return sendValueReply(static_cast<tessel::Error>(result), result);
    }
    int32_t sendStartPipelineReply(const tessel::StartPipelineResponseInfo& r) {
        return sendOwnResultRecordReply(r);
    }

private:
    void setHeader(int32_t error, const char* message);

    // Header and body lie next to each other so that each side is one receive / one send.
    struct Request {
        tessel::RequestHeader header;
        alignas(8) uint8_t body[tessel::kMaxBodySize];
    };
    struct alignas(8) Reply {
        tessel::ReplyHeader header;
        uint8_t body[tessel::kMaxBodySize];
    };
    static_assert(offsetof(Request, body) == sizeof(tessel::RequestHeader));
    static_assert(offsetof(Reply, body) == sizeof(tessel::ReplyHeader));

    Request request_{};
    Reply reply_{};
    // Bytes of the request buffer that may hold data of an earlier request.
    int32_t requestHighWater_ = 0;
};
