#pragma once
// Small pieces the client link's tests share: records as bytes, the handshake's answers for a scripted peer,
// a parameter, and the requests of one type in a recorded stream.

#include "RecordingRelay.h"
#include "ScriptedPeer.h"

#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <cstring>
#include <memory>
#include <vector>

namespace vela::test {

template <class Record> std::vector<uint8_t> bytesOf(const Record& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + sizeof(Record)};
}

// The two answers of a handshake the client accepts: its own version, then empty host facts.
inline std::vector<std::vector<uint8_t>> acceptedHandshake() {
    std::vector<uint8_t> version(16, 0);
    std::memcpy(version.data(), "0.1.32", 6);
    auto host = std::make_unique<tessel::ServerHostInfo>();
    return {testing_support::ScriptedPeer::reply(tessel::SUCCESS, 16, version),
            testing_support::ScriptedPeer::reply(tessel::SUCCESS, sizeof(*host), bytesOf(*host))};
}

inline tessel::CAMERA_PARAMETER uintParameter(const char* name, uint32_t value) {
    tessel::CAMERA_PARAMETER p;
    GeneralUtility::CopyStringToCharArray(name, p.name);
    p.dataType = ParamTypeUInt32;
    std::memcpy(p.value, &value, sizeof(value));
    return p;
}

// The requests of one type in a client's byte stream.
inline std::vector<testing_support::RecordedRequest> requestsOf(const std::vector<uint8_t>& bytes,
                                                                int32_t type) {
    auto all = testing_support::splitRequests(bytes);
    std::erase_if(all, [type](const auto& request) { return request.type != type; });
    return all;
}

} // namespace vela::test
