/*
 * Sends one image packet as its header followed by each used data packet, over UDP datagrams or a
 * connected TCP stream. Both functions check the packet count first and stop at the first send
 * that returns nonzero, passing that code back.
 */
#include "media/ThumbnailSenders.h"

#include "tessel/Protocol.h"

#include <spdlog/spdlog.h>

namespace {

constexpr int32_t kHeaderBytes = sizeof(THUMBNAIL_HEADER);
constexpr int32_t kPacketBytes = sizeof(THUMBNAIL_DATA_PACKET);

// Checked before the header goes out, so a packet whose header counts more data packets than it
// holds sends nothing at all, not a header followed by too few packets.
bool countsFit(const ImagePacket& packet) {
    if (packet.header().packetCount > packet.packetCapacity()) {
        spdlog::warn("Image packet counts {} data packets but holds {}", packet.header().packetCount,
                     packet.packetCapacity());
        return false;
    }
    return true;
}

} // namespace

int32_t sendThumbnailUdp(tessel::CUdpComm* socket, const ImagePacket* packet) {
    if (socket == nullptr || packet == nullptr || !countsFit(*packet)) {
        return tessel::INVALID;
    }
    if (const int32_t error = socket->send(&packet->header(), kHeaderBytes); error != 0) {
        // UDP errors are logged by name, TCP failures as the raw code.
        spdlog::warn("Thumbnail Header Udp sending error: {}", tessel::errorName(error));
        return error;
    }
    for (const THUMBNAIL_DATA_PACKET& data : packet->usedPackets()) {
        if (const int32_t error = socket->send(&data, kPacketBytes); error != 0) {
            spdlog::warn("Thumbnail Body Udp sending error: {}", tessel::errorName(error));
            return error;
        }
    }
    return tessel::SUCCESS;
}

int32_t sendThumbnailTcp(tessel::CTcpipComm& connection, const ImagePacket& packet) {
    if (!countsFit(packet)) {
        return tessel::INVALID;
    }
    if (const int32_t error = connection.sendBytes(&packet.header(), kHeaderBytes); error != 0) {
        spdlog::warn("Thumbnail Header Tcp sending error: {}", error);
        return error;
    }
    for (const THUMBNAIL_DATA_PACKET& data : packet.usedPackets()) {
        if (const int32_t error = connection.sendBytes(&data, kPacketBytes); error != 0) {
            spdlog::warn("Thumbnail Body Tcp sending error: {}", error);
            return error;
        }
    }
    return tessel::SUCCESS;
}
