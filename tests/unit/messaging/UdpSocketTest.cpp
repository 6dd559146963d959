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
    // Binding to port 0 on loopback lets the kernel choose a free ephemeral port. getsockname
    // reads it back, so each test can aim a CUdpComm at it without a fixed port.
    LoopbackReceiver() {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t length = sizeof(address);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        // sin_port is in network byte order. ntohs turns it into the number that open() and
        // localPort() use.
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackReceiver() { ::close(socket_); }

    uint16_t port() const { return port_; }

    struct Datagram {
        std::vector<uint8_t> bytes;
        uint16_t sourcePort;
    };
    // poll waits up to timeoutMs for a readable datagram. A time-out (poll returns 0) or a poll
    // error both give nullopt, so "nothing arrived" differs from an empty datagram.
    std::optional<Datagram> receive(int timeoutMs = 2000) {
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        // 65536 bytes exceed the largest IPv4 UDP payload, so recvfrom never truncates. The resize
        // to n then gives the datagram's exact length.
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
    // iota over uint8_t wraps after 255, so the 8024 bytes run 0 to 255 again and again. Any loss
    // or reordering inside the datagram shows in the comparison.
    std::iota(packet.begin(), packet.end(), uint8_t{0});
    EXPECT_EQ(udp.send(packet.data(), static_cast<int32_t>(packet.size())), 0);
    auto datagram = receiver.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, packet);
    // The source port equals localPort(), so send() goes out through the port that open() bound.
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
    // Nothing listens on port 5000. Only the stored destination is inspected, and it is held in
    // network byte order, hence ntohs and ntohl.
    ASSERT_EQ(udp.open("127.0.0.1", 5000, 0), tessel::SUCCESS);
    EXPECT_GT(udp.localPort(), 0);
    EXPECT_EQ(udp.destination().sin_family, AF_INET);
    EXPECT_EQ(ntohs(udp.destination().sin_port), 5000);
    EXPECT_EQ(ntohl(udp.destination().sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(UdpSocket, ReceiveBufferSizeIsApplied) {
    tessel::CUdpComm udp;
    // The third argument, 100000, is the requested receive buffer. The kernel may report more than
    // was asked, so only a lower bound is checked.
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
        // Null, empty, a name that needs lookup, three octets, an octet above 255 and an IPv6
        // literal are each refused before a socket exists. localPort stays 0 and send reports
        // UDP_SEND. A null host is printed as "null".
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
    // A second close on an already closed object must change nothing.
    udp.close();
    EXPECT_FALSE(udp.isOpen());
    std::vector<uint8_t> packet(8024);
    EXPECT_EQ(udp.send(packet.data(), 8024), tessel::UDP_SEND);
    // 100 ms is enough to show that the refused send put nothing on the wire.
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
    // 70000 bytes exceed the IPv4 UDP payload limit of 65507, so the send fails. A negative length
    // fails too, and neither failure closes the socket.
    EXPECT_EQ(udp.send(tooLarge.data(), static_cast<int32_t>(tooLarge.size())), tessel::UDP_SEND);
    EXPECT_EQ(udp.send(tooLarge.data(), -1), tessel::UDP_SEND);
    EXPECT_TRUE(udp.isOpen());
    EXPECT_EQ(udp.send(tooLarge.data(), 8024), 0);
    auto datagram = receiver.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes.size(), 8024u);
}

} // namespace

// Receiving between two of these sockets: a datagram, a longer one cut to the buffer, and -1 for a time-out
// (of any length, none included) and on a closed socket alike.
TEST(UdpSocket, ReceiveReadsOneDatagramOrGivesMinusOne) {
    tessel::CUdpComm receiver;
    // Port 9 only fills the destination. This object serves for its bound local port, which the
    // sender then targets.
    ASSERT_EQ(receiver.open("127.0.0.1", 9, 0), tessel::SUCCESS);
    tessel::CUdpComm sender;
    ASSERT_EQ(sender.open("127.0.0.1", receiver.localPort(), 0), tessel::SUCCESS);
    uint8_t buffer[8] = {};
    // timeval{0, 10000} is 10 ms. With nothing queued, receive gives -1.
    EXPECT_EQ(receiver.receive(buffer, sizeof(buffer), timeval{0, 10000}), -1);

    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(sender.send(bytes.data(), 3), 0);
    EXPECT_EQ(receiver.receive(buffer, sizeof(buffer), timeval{2, 0}), 3);
    EXPECT_EQ(buffer[2], 3);
    ASSERT_EQ(sender.send(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    // A 12-byte datagram read into an 8-byte buffer returns 8. The next receive finds nothing,
    // because the bytes beyond the buffer were dropped with the datagram.
    EXPECT_EQ(receiver.receive(buffer, sizeof(buffer), timeval{2, 0}), 8);
    EXPECT_EQ(buffer[7], 8);
    EXPECT_EQ(receiver.receive(buffer, sizeof(buffer), timeval{0, 10000}), -1); // the cut bytes are gone
    // No time-out at all asks without waiting (a socket would take it as "wait for ever").
    EXPECT_EQ(receiver.receive(buffer, sizeof(buffer), timeval{0, 0}), -1);

    receiver.close();
    // After close, receive still answers with -1.
    EXPECT_EQ(receiver.receive(buffer, sizeof(buffer), timeval{0, 0}), -1);
}
