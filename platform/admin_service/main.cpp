// lumora-admin-service [--port N | --address HOST:PORT | --address unix:PATH] [--manage IFACE]...
// Serves the administration service until SIGINT or SIGTERM. Prints "Admin service listening on ADDRESS"
// once it listens (with --port 0, the port the system chose). A unix socket is reachable from other network
// namespaces, so a service configuring a namespace's interfaces can run inside it.

#include "AdminService.h"

#include <grpcpp/grpcpp.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <thread>

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N | --address HOST:PORT | --address unix:PATH] [--manage IFACE]...\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string address = "localhost:6667";
    std::set<std::string> managed;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage(argv[0]);
        }
        const std::string value = argv[++i];
        if (option == "--port") {
            address = "127.0.0.1:" + value;
        } else if (option == "--address") {
            address = value;
        } else if (option == "--manage") {
            managed.insert(value);
        } else {
            return usage(argv[0]);
        }
    }

    // Blocked before gRPC starts its threads, so only the waiting thread below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    admin_service::AdminServiceImpl service(managed);
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    const bool unixSocket = address.rfind("unix:", 0) == 0;
    if (!server || (!unixSocket && port == 0)) {
        std::cerr << "Admin service could not listen on " << address << std::endl;
        return 1;
    }
    if (unixSocket) {
        std::cout << "Admin service listening on " << address << std::endl;
    } else {
        const std::string host = address.substr(0, address.rfind(':'));
        std::cout << "Admin service listening on " << host << ":" << port << std::endl;
    }

    std::thread stopper([&] {
        int received = 0;
        sigwait(&signals, &received);
        server->Shutdown();
    });
    server->Wait();
    stopper.join();
    return 0;
}
