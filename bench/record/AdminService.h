#pragma once
// The administration-service stand-in as a child process on a free loopback port: a recording over several
// storage paths links its group folders through it when it stops, and that is part of what is measured.

#include <string>
#include <sys/types.h>

namespace recbench {

class AdminService {
public:
    // Starts the program and waits for its "listening" line; raises std::runtime_error when it does not come.
    explicit AdminService(const std::string& program);
    ~AdminService();
    AdminService(const AdminService&) = delete;
    AdminService& operator=(const AdminService&) = delete;

    // "127.0.0.1:port", for LUMORA_ADMIN_ADDRESS.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace recbench
