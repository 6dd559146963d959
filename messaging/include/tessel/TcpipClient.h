#pragma once

#include "tessel/TcpipComm.h"

#include <cstdint>

namespace tessel {

// The connecting end of a request/reply connection. One thread uses an instance at a time.
class CTcpipClient : public CTcpipComm {
public:
    // address: dotted-decimal IPv4 text, never resolved as a name. Opens a new socket and connects it; an
    // open socket is closed first. False when no socket could be made, the text is no address or nobody
    // accepted; the handle is invalid again then.
    bool connectToServer(const char* address, uint16_t port);
    // Closes the socket whatever its state and leaves the handle invalid: the platform's close result, 0 when
    // there was nothing to close.
    int disconnect();
};

} // namespace tessel
