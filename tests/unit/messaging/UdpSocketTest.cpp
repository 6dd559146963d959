// The image datagram socket against a plain receiving socket on 127.0.0.1.

#include "tessel/UdpSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A bound socket on 127.0.0.1 that reads datagrams with their source port.
class LoopbackReceiver {
public:
    LoopbackReceiver() {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t length = sizeof(address);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackReceiver() { ::close(socket_); }

    uint16_t port() const { return port_; }

    struct Datagram {
        std::vector<uint8_t> bytes;
        uint16_t sourcePort;
    };
    std::optional<Datagram> receive(int timeoutMs = 2000) {
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        Datagram datagram{std::vector<uint8_t>(65536), 0};
        sockaddr_in source{};
        socklen_t length = sizeof(source);
        const ssize_t n = ::recvfrom(socket_, datagram.bytes.data(), datagram.bytes.size(), 0,
                                     reinterpret_cast<sockaddr*>(&source), &length);
        if (n < 0) {
            return std::nullopt;
        }
        datagram.bytes.resize(static_cast<std::size_t>(n));
        datagram.sourcePort = ntohs(source.sin_port);
        return datagram;
    }

private:
    int socket_ = -1;
    uint16_t port_ = 0;
};

TEST(UdpSocket, OpenBindsAnEphemeralPortAndSendsWholeDatagramsFromIt) {
    LoopbackReceiver receiver;
    tessel::CUdpComm udp;
    ASSERT_EQ(udp.open("127.0.0.1", receiver.port(), 0), tessel::SUCCESS);
    ASSERT_TRUE(udp.isOpen());
    EXPECT_GT(udp.localPort(), 0);

    std::vector<uint8_t> packet(8024);
    std::iota(packet.begin(), packet.end(), uint8_t{0});
    EXPECT_EQ(udp.send(packet.data(), static_cast<int32_t>(packet.size())), 0);
    auto datagram = receiver.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, packet);
    EXPECT_EQ(datagram->sourcePort, udp.localPort());

    // Datagrams are never merged or split: the next one arrives on its own.
    const uint8_t small[3] = {7, 8, 9};
    EXPECT_EQ(udp.send(small, 3), 0);
    datagram = receiver.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, (std::vector<uint8_t>{7, 8, 9}));
}

TEST(UdpSocket, DestinationIsTheGivenAddressAndPort) {
    tessel::CUdpComm udp;
    ASSERT_EQ(udp.open("127.0.0.1", 5000, 0), tessel::SUCCESS);
    EXPECT_GT(udp.localPort(), 0);
    EXPECT_EQ(udp.destination().sin_family, AF_INET);
    EXPECT_EQ(ntohs(udp.destination().sin_port), 5000);
    EXPECT_EQ(ntohl(udp.destination().sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(UdpSocket, ReceiveBufferSizeIsApplied) {
    tessel::CUdpComm udp;
    ASSERT_EQ(udp.open("127.0.0.1", 5000, 100000), tessel::SUCCESS);
    int size = 0;
    socklen_t length = sizeof(size);
    ASSERT_EQ(::getsockopt(udp.socketHandle(), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    EXPECT_GE(size, 100000); // Linux doubles the value for its bookkeeping
}

TEST(UdpSocket, HostsThatAreNoAddressAreRefusedWithoutASocket) {
    for (const char* host :
         {static_cast<const char*>(nullptr), "", "localhost", "127.0.0", "300.1.1.1", "::1"}) {
        tessel::CUdpComm udp;
        EXPECT_EQ(udp.open(host, 5000, 0), tessel::INVALID) << (host ? host : "null");
        EXPECT_FALSE(udp.isOpen());
        EXPECT_EQ(udp.localPort(), 0);
        const uint8_t byte = 1;
        EXPECT_EQ(udp.send(&byte, 1), tessel::UDP_SEND);
    }
}

TEST(UdpSocket, CloseIsIdempotentAndEndsSending) {
    LoopbackReceiver receiver;
    tessel::CUdpComm udp;
    ASSERT_EQ(udp.open("127.0.0.1", receiver.port(), 0), tessel::SUCCESS);
    udp.close();
    EXPECT_FALSE(udp.isOpen());
    EXPECT_EQ(udp.localPort(), 0);
    udp.close();
    EXPECT_FALSE(udp.isOpen());
    std::vector<uint8_t> packet(8024);
    EXPECT_EQ(udp.send(packet.data(), 8024), tessel::UDP_SEND);
    EXPECT_FALSE(receiver.receive(100));

    // A closed object opens again.
    ASSERT_EQ(udp.open("127.0.0.1", receiver.port(), 0), tessel::SUCCESS);
    EXPECT_EQ(udp.send(packet.data(), 8024), 0);
    EXPECT_TRUE(receiver.receive());
}

TEST(UdpSocket, FailedSendLeavesTheSocketOpen) {
    LoopbackReceiver receiver;
    tessel::CUdpComm udp;
    ASSERT_EQ(udp.open("127.0.0.1", receiver.port(), 0), tessel::SUCCESS);
    std::vector<uint8_t> tooLarge(70000); // beyond what one datagram holds
    EXPECT_EQ(udp.send(tooLarge.data(), static_cast<int32_t>(tooLarge.size())), tessel::UDP_SEND);
    EXPECT_EQ(udp.send(tooLarge.data(), -1), tessel::UDP_SEND);
    EXPECT_TRUE(udp.isOpen());
    EXPECT_EQ(udp.send(tooLarge.data(), 8024), 0);
    auto datagram = receiver.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes.size(), 8024u);
}

} // namespace
