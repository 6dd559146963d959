#pragma once
// Where an encoder's packets go: a file, an RTMP stream. The encoder frame handler owns one and calls it from
// its worker thread only, in decoding order; a sink has no lock of its own.

extern "C" {
#include <libavcodec/packet.h>
}

class IAvPacketHandler {
public:
    virtual ~IAvPacketHandler() = default;

    // packet: the encoder's, borrowed for the call; the sink may change its fields and take its data
    // reference (the encoder unreferences it before it reuses it). True when the packet was taken. Throws
    // TarnException when the packet could not be delivered; that packet is then lost, later ones are not.
    virtual bool handlePacket(AVPacket* packet) = 0;

protected:
    IAvPacketHandler() = default;
    IAvPacketHandler(const IAvPacketHandler&) = default;
    IAvPacketHandler& operator=(const IAvPacketHandler&) = default;
};
