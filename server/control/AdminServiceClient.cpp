/*
 * Carries the two administration requests over gRPC. Each method fills a request message, gives
 * the call its own ClientContext with a deadline of callTimeout_ from now, and makes one blocking
 * call through the stub held behind the private Stub struct. A transport failure becomes success
 * false with the text from grpcStatusText. Otherwise the reply's own success flag, message and
 * counts are passed on unchanged. The channel is built once, in the constructor, and every call
 * shares it.
 */
#include "control/AdminServiceClient.h"

#include "ZYTService.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <cstdlib>

// Keeps the generated gRPC types out of the header, which only forward-declares this struct.
struct CAdminServiceClient::Stub {
    std::unique_ptr<ZytRpc::AdminService::Stub> stub;
};

std::string adminServiceAddress() {
    const char* address = std::getenv("LUMORA_ADMIN_ADDRESS");
    return (address != nullptr && *address != '\0') ? address : "localhost:6667";
}

std::string grpcStatusText(uint32_t code, const std::string& message) {
    return "grpc: (" + std::to_string(code) + ") " + message;
}

CAdminServiceClient::CAdminServiceClient(const std::string& target, std::chrono::milliseconds callTimeout)
    : stub_(std::make_unique<Stub>(Stub{
          ZytRpc::AdminService::NewStub(grpc::CreateChannel(target, grpc::InsecureChannelCredentials()))})),
      callTimeout_(callTimeout) {}

CAdminServiceClient::~CAdminServiceClient() = default;

namespace {

void setDeadline(grpc::ClientContext& context, std::chrono::milliseconds timeout) {
    // The deadline is an absolute time, so it is set just before each call: with the 10 000 ms
    // default, a call started at time t fails by t + 10 s at the latest.
    context.set_deadline(std::chrono::system_clock::now() + timeout);
}

} // namespace

InterfaceConfigResult CAdminServiceClient::configureInterface(const std::string& name, const std::string& ip,
                                                              const std::string& subnet, uint32_t mtu) {
    ZytRpc::InterfaceConfigRequest request;
    request.set_name(name);
    request.set_ip(ip);
    request.set_subnet(subnet);
    request.set_mtu(mtu);
    ZytRpc::InterfaceConfigReply reply;
    grpc::ClientContext context;
    setDeadline(context, callTimeout_);
    const grpc::Status status = stub_->stub->ConfigureInterface(&context, request, &reply);
    if (!status.ok()) {
        return {false, grpcStatusText(static_cast<uint32_t>(status.error_code()), status.error_message())};
    }
    return {reply.success(), reply.message()};
}

LinkDirectoryContentsResult
CAdminServiceClient::linkDirectoryContents(const std::filesystem::path& source,
                                           const std::filesystem::path& destination) {
    ZytRpc::LinkDirectoryContentsRequest request;
    request.set_pathsrc(source.string());
    request.set_pathdest(destination.string());
    ZytRpc::LinkDirectoryContentsReply reply;
    grpc::ClientContext context;
    setDeadline(context, callTimeout_);
    const grpc::Status status = stub_->stub->LinkDirectoryContents(&context, request, &reply);
    if (!status.ok()) {
        // The service never answered, so no counts are known and both are reported as 0.
        return {false, grpcStatusText(static_cast<uint32_t>(status.error_code()), status.error_message()), 0,
                0};
    }
    return {reply.success(), reply.message(), reply.numlinked(), reply.numfailed()};
}
