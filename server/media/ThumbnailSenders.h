#pragma once
// Sending an image: the 2872-byte header, then every data packet the image fills, always whole (8024 bytes).
// The first failed send ends the image; the rest is not sent. Both run on the caller's thread and borrow the
// socket and the packet for the call.

#include "media/ImagePacket.h"
#include "tessel/TcpipComm.h"
#include "tessel/UdpSocket.h"

#include <cstdint>

// One datagram a packet. INVALID when the socket or the packet is missing (or the header counts more packets
// than were allocated); otherwise 0, or the socket's error (UDP_SEND), logged at warning level.
int32_t sendThumbnailUdp(tessel::CUdpComm* socket, const ImagePacket* packet);

// The packets one after another on a connected stream (the request connection, after a reply). 0, or the
// connection's failure code, logged at warning level; INVALID when the header counts more packets than were
// allocated.
int32_t sendThumbnailTcp(tessel::CTcpipComm& connection, const ImagePacket& packet);
