#pragma once
// The server's client of the administration service (network interface set-up, directory linking).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct InterfaceConfigResult {
    bool success = false;
    std::string message;
};

struct LinkDirectoryContentsResult {
    bool success = false;
    std::string message;
    uint32_t numLinked = 0;
    uint32_t numFailed = 0;
};

// "localhost:6667", or the address in LUMORA_ADMIN_ADDRESS when it is set and not empty.
std::string adminServiceAddress();

// "grpc: (<code>) <message>": the text of a failed call.
std::string grpcStatusText(uint32_t code, const std::string& message);

// Owns the channel and the stub; construction makes no call, the channel connects on the first call and
// reconnects by itself after a failure. Calls block the calling thread for one round trip, at most
// callTimeout: a service that accepts but never answers fails the call with "grpc: (4) ..." rather than
// holding up a recording's stop for ever. No lock and no mutable state: calls may come from several threads.
// The client logs nothing; callers log the results.
class CAdminServiceClient {
public:
    static constexpr std::chrono::milliseconds kDefaultCallTimeout{10'000};

    // target: "host:port"; no TLS, no authentication.
    explicit CAdminServiceClient(const std::string& target,
                                 std::chrono::milliseconds callTimeout = kDefaultCallTimeout);
    ~CAdminServiceClient();
    CAdminServiceClient(const CAdminServiceClient&) = delete;
    CAdminServiceClient& operator=(const CAdminServiceClient&) = delete;

    InterfaceConfigResult configureInterface(const std::string& name, const std::string& ip,
                                             const std::string& subnet, uint32_t mtu);
    LinkDirectoryContentsResult linkDirectoryContents(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination);

private:
    struct Stub;
    std::unique_ptr<Stub> stub_;
    const std::chrono::milliseconds callTimeout_;
};
