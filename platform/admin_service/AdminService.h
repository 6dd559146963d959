#pragma once
// The administration service's calls, served over gRPC by lumora-admin-service.

#include "ZYTService.grpc.pb.h"

#include <set>
#include <string>

namespace admin_service {

class AdminServiceImpl final : public ZytRpc::AdminService::Service {
public:
    // managedInterfaces: the only interfaces ConfigureInterface may change.
    explicit AdminServiceImpl(std::set<std::string> managedInterfaces);

    // Sets the address, mask and MTU of a managed interface with `ip`, run from an argument vector.
    grpc::Status ConfigureInterface(grpc::ServerContext* context,
                                    const ZytRpc::InterfaceConfigRequest* request,
                                    ZytRpc::InterfaceConfigReply* reply) override;
    // Hard-links every regular file directly inside pathSrc into pathDest under its own name. Both must be
    // absolute paths of existing directories; other entries (folders, symbolic links) are counted as failed.
    grpc::Status LinkDirectoryContents(grpc::ServerContext* context,
                                       const ZytRpc::LinkDirectoryContentsRequest* request,
                                       ZytRpc::LinkDirectoryContentsReply* reply) override;

private:
    const std::set<std::string> managedInterfaces_;
};

} // namespace admin_service
