// Port selection from the command line, observed on the real process.

#include "ServerProcess.h"

#include <gtest/gtest.h>

using testing_support::ServerProcess;

namespace {

struct PortCase {
    std::vector<std::string> arguments;
    uint16_t expectedPort;
    std::string expectedLine;      // empty: only the port is checked
    bool defaultLine;              // whether the "default port" info line is written
    std::string bound = "0.0.0.0"; // where the listening socket is bound
};

TEST(ServerPort, ArgumentTable) {
    const std::vector<PortCase> cases = {
        {{"-p", "7000"}, 7000, "", false},
        {{"-p", "70000"}, 4464, "", false},
        {{"-p", "7000x"}, 7000, "", false},
        {{"-p", "7000", "-p", "8000"}, 7000, "", false},
        {{"-p"}, 6666, "Error parsing command line arguments. stoi", false},
        {{"-p", "port"}, 6666, "Error parsing command line arguments. stoi", false},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "-p", "7000"},
         6666,
         "Error parsing command line arguments. Too many command line arguments: 10",
         false},
        {{}, 6666, "", true},
        // Arguments the port cannot be read from never widen where the server listens.
        {{"a", "b", "c", "d", "e", "f", "--listen", "127.0.0.1", "-p", "7000"},
         6666,
         "Error parsing command line arguments. Too many command line arguments: 10",
         false,
         "127.0.0.1"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.arguments) {
            label += a + " ";
        }
        ServerProcess server({.arguments = c.arguments, .port = c.expectedPort});
        EXPECT_TRUE(server.waitListening()) << label << server.output();
        EXPECT_EQ(testing_support::listeningIpv4Addresses(c.expectedPort), std::vector<std::string>{c.bound})
            << label;
        const auto out = server.output();
        if (!c.expectedLine.empty()) {
            EXPECT_NE(out.find(c.expectedLine), std::string::npos) << label << out;
        }
        EXPECT_EQ(out.find("The default port 6666 will be used!") != std::string::npos, c.defaultLine)
            << label;
        server.kill();
    }
}

} // namespace
