// Developer tool: sends one request to a running LumoraProServer and prints the decoded reply.
//
//   lumora-protocol [--host 127.0.0.1] [--port 6666] TYPE [--size N] [--set FIELD=VALUE ...] [--file PATH]
//
// TYPE is a number (1..58) or a name such as GET_TARN_APP_VERSION. The body is N zero bytes (default: the
// request record's size), patched by --set entries of the form u8@OFF, u16@OFF, u32@OFF, i32@OFF, u64@OFF,
// f32@OFF or strN@OFF (a text field of N bytes), e.g. --set u32@0=12345 --set str256@0=/data/rec.
// --file sends a file with TRANSFER_FILE: the request record is filled from it and its bytes follow.

#include "PortArgument.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"
#include "tessel/ProtocolClient.h"

#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Request record sizes by type; requests without a record carry one byte.
const std::map<int32_t, int32_t> kRequestSizes = {
    {4, 1090}, {5, 1090},   {6, 1090},    {7, 1090},    {8, 516},  {9, 272},    {10, 39696}, {13, 6152},
    {14, 528}, {16, 10504}, {18, 36},     {19, 4},      {21, 256}, {23, 256},   {25, 288},   {26, 18440},
    {27, 4},   {28, 4},     {29, 9480},   {30, 9736},   {31, 848}, {32, 24},    {33, 1544},  {34, 4},
    {35, 264}, {36, 16},    {37, 4},      {38, 4},      {39, 4},   {41, 16656}, {42, 4},     {43, 40},
    {44, 16},  {45, 8880},  {46, 568328}, {47, 4},      {48, 264}, {49, 264},   {50, 520},   {51, 4},
    {52, 264}, {53, 292},   {55, 24},     {56, 400004},
};

// Tries each id from 1 to 58 and returns the first whose requestTypeName is "RequestType::"
// followed by the text, so names are given without that prefix. Text that names no type is read as
// a decimal number, and std::stoi throws when it does not start with digits; main reports that as
// an error.
int32_t parseType(const std::string& text) {
    for (int32_t id = 1; id <= 58; ++id) {
        if (tessel::requestTypeName(id) == "RequestType::" + text) {
            return id;
        }
    }
    return std::stoi(text);
}

// Splits KIND@OFF=VALUE at the first '@' and the first '='. For example, "u32@0=12345" writes the
// four bytes of 12345 at offset 0, in the host's byte order. A setting missing either sign, or
// with '=' before '@', throws.
void patch(std::vector<uint8_t>& body, const std::string& setting) {
    const auto at = setting.find('@');
    const auto eq = setting.find('=');
    if (at == std::string::npos || eq == std::string::npos || eq < at) {
        throw std::runtime_error("bad --set " + setting);
    }
    const std::string kind = setting.substr(0, at);
    const std::size_t offset = std::stoul(setting.substr(at + 1, eq - at - 1));
    const std::string value = setting.substr(eq + 1);
    // Checks that the whole field fits before copying. For example, u32@1088 in a 1090-byte body
    // needs bytes up to 1092, so it throws instead of writing past the end.
    auto put = [&](const void* data, std::size_t n) {
        if (offset + n > body.size()) {
            throw std::runtime_error("--set " + setting + " lies outside the body");
        }
        std::memcpy(body.data() + offset, data, n);
    };
    // Each value is parsed wide and then narrowed with static_cast, so only its low bits are kept:
    // u8@0=300 stores 44 (300 − 256).
    if (kind == "u8") {
        const auto v = static_cast<uint8_t>(std::stoul(value));
        put(&v, 1);
    } else if (kind == "u16") {
        const auto v = static_cast<uint16_t>(std::stoul(value));
        put(&v, 2);
    } else if (kind == "u32") {
        const auto v = static_cast<uint32_t>(std::stoul(value));
        put(&v, 4);
    } else if (kind == "i32") {
        const auto v = static_cast<int32_t>(std::stol(value));
        put(&v, 4);
    } else if (kind == "u64") {
        const auto v = static_cast<uint64_t>(std::stoull(value));
        put(&v, 8);
    } else if (kind == "f32") {
        const float v = std::stof(value);
        put(&v, 4);
    } else if (kind.rfind("str", 0) == 0) {
        const std::size_t width = std::stoul(kind.substr(3));
        std::vector<char> field(width, 0);
        std::memcpy(field.data(), value.data(), std::min(value.size(), width - 1));
        put(field.data(), width);
    } else {
        throw std::runtime_error("unknown field kind " + kind);
    }
}

// Prints the error name and code, the message and the body size. It then dumps at most the first
// 256 body bytes, 16 per row, each row with its offset in hex and the bytes 32..126 shown as
// characters and all others as '.'. A longer body is marked with "...".
void printReply(const tessel::Reply& reply) {
    fmt::print("error: {} ({})\nmessage: {}\nbody: {} bytes\n", tessel::errorName(reply.header.error),
               reply.header.error, reply.message(), reply.body.size());
    const std::size_t shown = std::min<std::size_t>(reply.body.size(), 256);
    for (std::size_t i = 0; i < shown; i += 16) {
        std::string hex, text;
        for (std::size_t j = i; j < std::min(shown, i + 16); ++j) {
            hex += fmt::format("{:02x} ", reply.body[j]);
            text += (reply.body[j] >= 32 && reply.body[j] < 127) ? static_cast<char>(reply.body[j]) : '.';
        }
        // The hex column is padded to 48 characters (16 bytes × 3), so a short last row keeps the
        // text column aligned.
        fmt::print("{:06x}  {:<48} {}\n", i, hex, text);
    }
    if (reply.body.size() > shown) {
        fmt::print("...\n");
    }
}

} // namespace

// Options may come in any order. Any argument that is not an option is taken as TYPE, and a later
// one replaces an earlier one. Exit codes are 0 for a SUCCESS reply or a type without a reply, 2
// for a reply carrying an error, and 1 for anything thrown.
int main(int argc, char** argv) {
    try {
        std::string host = "127.0.0.1";
        uint16_t port = 6666;
        int32_t type = 0;
        int32_t size = -1;
        std::vector<std::string> sets;
        std::string file;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the following argument as this option's value and advances i past it, so the
            // loop does not read the value as TYPE.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) {
                    throw std::runtime_error(arg + " needs a value");
                }
                return argv[++i];
            };
            if (arg == "--host") {
                host = next();
            } else if (arg == "--port") {
                port = tools::parsePortArgument(next());
            } else if (arg == "--size") {
                size = std::stoi(next());
            } else if (arg == "--set") {
                sets.push_back(next());
            } else if (arg == "--file") {
                file = next();
            } else if (arg == "--help" || arg == "-h") {
                std::cout
                    << "usage: lumora-protocol [--host H] [--port P] TYPE [--size N] [--set KIND@OFF=VALUE] "
                       "[--file PATH]\n";
                return 0;
            } else {
                type = parseType(arg);
            }
        }
        // --file always sends TRANSFER_FILE, whatever TYPE was given.
        if (!file.empty()) {
            type = TRANSFER_FILE;
        }
        if (type == 0) {
            throw std::runtime_error("no request type given (try --help)");
        }
        std::vector<uint8_t> content;
        if (!file.empty()) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                throw std::runtime_error("cannot read " + file);
            }
            // The whole file is read into memory, because it is sent as one block after the
            // request.
            content.assign(std::istreambuf_iterator<char>(in), {});
        }
        const auto known = kRequestSizes.find(type);
        // The body size comes from --size when it is given and ≥ 0, otherwise from the table for
        // the type, otherwise 1 byte. For example, type 19 without --size gives 4 zero bytes.
        std::vector<uint8_t> body(
            static_cast<std::size_t>(size >= 0 ? size : (known != kRequestSizes.end() ? known->second : 1)));
        // Fills the transfer record: the 64-bit file length at offset 0, the file name from offset
        // 8 (at most 255 bytes, so byte 263 stays zero) and the Adler-32 checksum of the content
        // at offset 264. These writes reach byte 267, so the body must hold at least 268 bytes.
        if (!file.empty()) {
            const uint64_t bytes = content.size();
            std::memcpy(body.data(), &bytes, 8);
            const std::string name = std::filesystem::path(file).filename().string();
            std::memcpy(body.data() + 8, name.data(), std::min<std::size_t>(name.size(), 255));
            const uint32_t checksum = GeneralUtility::Adler32(content);
            std::memcpy(body.data() + 264, &checksum, 4);
        }
        // The --set patches run after the file fields are written, so they can overwrite them.
        for (const auto& s : sets) {
            patch(body, s);
        }

        tessel::ProtocolClient client;
        if (!client.connect(port, host, std::chrono::seconds(5))) {
            throw std::runtime_error(fmt::format("cannot connect to {}:{}", host, port));
        }
        // The file bytes follow the request on the same connection, and only when the file is
        // non-empty. A nonzero result from sendBytes counts as failure.
        if (!client.sendRequest(type, body.data(), static_cast<int32_t>(body.size())) ||
            (!content.empty() &&
             client.sendBytes(content.data(), static_cast<int32_t>(content.size())) != 0)) {
            throw std::runtime_error("sending the request failed");
        }
        // For types outside 1..56 the request is sent but no reply is read, and the tool exits
        // with 0.
        if (type < 1 || type > 56) {
            fmt::print("{} has no reply\n", tessel::requestTypeName(type));
            return 0;
        }
        // Connecting is limited to 5 s, but a reply is given 30 s.
        client.setReceiveTimeout(std::chrono::seconds(30));
        const auto reply = client.receiveReply();
        if (!reply) {
            throw std::runtime_error("no reply");
        }
        printReply(*reply);
        return reply->header.error == tessel::SUCCESS ? 0 : 2;
    } catch (const std::exception& e) {
        std::cerr << "lumora-protocol: " << e.what() << "\n";
        return 1;
    }
}
