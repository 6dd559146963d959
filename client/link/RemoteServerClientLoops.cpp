// The server-level requests that take more than one exchange: the status poll with the server's queued
// messages, parameter broadcasts in pieces, export jobs, export progress, directory deletion; and the
// playback receiver's hold and resume.

#include "RemoteServerClient.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <span>

namespace vela {

namespace {

// The client's log level of a server message; nothing for a level the client does not show.
std::optional<LogLevel> logLevelOf(int32_t level) {
    // Only levels 0, 1 and 2 are mapped; any other value, negative ones included, is dropped
    // instead of logged.
    switch (level) {
    case 0:
        return LogLevel::Debug;
    case 1:
        return LogLevel::Warning;
    case 2:
        return LogLevel::Error;
    default:
        return std::nullopt;
    }
}

// strnlen is bounded by N, so a field filled to its last byte without a terminator still gives N
// characters and no read past it.
template <std::size_t N> std::string textOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Splits into consecutive spans of at most size elements: 60 items with size 26 give 26, 26 and 8,
// and an empty vector gives none. The spans point into all, so all must outlive them and stay
// unchanged.
template <class T> std::vector<std::span<const T>> piecesOf(const std::vector<T>& all, std::size_t size) {
    std::vector<std::span<const T>> pieces;
    for (std::size_t first = 0; first < all.size(); first += size) {
        pieces.push_back(std::span<const T>(all).subspan(first, std::min(size, all.size() - first)));
    }
    return pieces;
}

} // namespace

void RemoteServerClient::updateSystemStatusRequest() {
    run([&] {
        const auto status = client_.getTarnStatus();
        // The status is emitted before the message loop, so it is not held back by however many
        // messages are waiting.
        emit updateSystemStatusReply(status->status.error == tessel::SUCCESS, status->record);
        bool more = true;
        while (more) {
            const auto reply = client_.getSystemMessages();
            for (const tessel::SystemMessage& message : reply->record.messages) {
                if (const auto level = logLevelOf(message.level)) {
                    emit logMsgToServer(*level, textOf(message.text));
                }
            }
            // A reply that says more wait but brings none would keep this thread asking for ever.
            more = reply->record.moreAvailable && !reply->record.messages.empty();
        }
    });
}

void RemoteServerClient::broadcastParametersRequest(std::vector<tessel::serial_id_t> serialsToBroadcast,
                                                    std::vector<tessel::CAMERA_PARAMETER> parameters) {
    run([&] {
        struct CameraOutcome {
            bool success = true;
            std::vector<std::string> invalid;
        };
        // Seeding the map gives every listed serial exactly one reply, even when no piece
        // succeeded. A duplicate serial collapses to one entry, and replies go out in serial
        // order, not list order.
        std::map<tessel::serial_id_t, CameraOutcome> outcomes;
        for (const tessel::serial_id_t serial : serialsToBroadcast) {
            outcomes.try_emplace(serial);
        }
        bool allSuccess = true;
        // Only this many leading serials can be matched with entries in a reply.
        const std::size_t onWire = std::min(serialsToBroadcast.size(), tessel::kMaxCameras);
        for (const auto piece : piecesOf(parameters, tessel::kMaxParametersPerRequest)) {
            const auto reply = client_.setParametersBroadcast(serialsToBroadcast, piece);
            // A failed piece changes only the overall flag; the outcome of each camera stays as it
            // was before.
            if (reply->status.error != tessel::SUCCESS) {
                allSuccess = false;
                continue;
            }
            // Entries are matched to serials by position; a reply with fewer entries leaves the
            // remaining cameras' outcomes unchanged.
            const std::size_t answered = std::min(onWire, reply->record.size());
            for (std::size_t i = 0; i < answered; ++i) {
                const tessel::SetParametersResponseInfo& entry = reply->record[i];
                // When a serial appears at two positions, both entries update the same outcome.
                CameraOutcome& outcome = outcomes[serialsToBroadcast[i]];
                if (entry.error != tessel::SUCCESS) {
                    outcome.success = false;
                    continue;
                }
                // The latest piece's names go first.
                std::vector<std::string> names;
                for (const auto& name : entry.invalidParameters) {
                    names.push_back(textOf(name));
                }
                // Inserting at the front puts later pieces first: invalid {a} in the first piece
                // and {b} in the second give {b, a}.
                outcome.invalid.insert(outcome.invalid.begin(), names.begin(), names.end());
            }
        }
        // A request carries 64 cameras: one listed only after them was never sent a parameter, and is not
        // answered as if it had taken them.
        if (!parameters.empty()) {
            const auto sentTo = std::span(serialsToBroadcast).first(onWire);
            for (const tessel::serial_id_t serial : std::span(serialsToBroadcast).subspan(onWire)) {
                if (std::find(sentTo.begin(), sentTo.end(), serial) == sentTo.end()) {
                    outcomes[serial].success = false;
                }
            }
        }
        // Each camera gets the full parameter list, not only the pieces that succeeded for it.
        const QList<tessel::CAMERA_PARAMETER> all(parameters.begin(), parameters.end());
        for (const auto& [serial, outcome] : outcomes) {
            emit broadcastParametersToCameraReply(serial, outcome.success, all, outcome.invalid);
        }
        emit broadcastParametersReply(allSuccess);
    });
}

void RemoteServerClient::exportCapturesRequest(std::vector<tessel::ExportJob> jobs) {
    run([&] {
        std::vector<tessel::ExportError> errors;
        for (const tessel::ExportJob& job : jobs) {
            // One exchange per job; the errors of all jobs are joined in job order, and the
            // reply's status is not checked.
            const auto reply = client_.exportImages(job);
            errors.insert(errors.end(), reply->record.begin(), reply->record.end());
        }
        emit exportCapturesReply(errors);
    });
}

void RemoteServerClient::exportProgressRequest() {
    run([&] {
        std::vector<tessel::ExportError> errors;
        // The loop runs at least once, so the value emitted is always the last reply's progress.
        tessel::ExportProgressInfo progress;
        bool more = true;
        while (more) {
            const auto reply = client_.getExportProgress();
            progress = reply->record.progress;
            errors.insert(errors.end(), reply->record.errors.begin(), reply->record.errors.end());
            // As for system messages: no progress, no further request.
            more = reply->record.moreErrors && !reply->record.errors.empty();
        }
        emit exportProgressReply(progress, errors);
    });
}

void RemoteServerClient::deleteDirectoriesRequest(std::vector<tessel::DeletePathRequestInfo> requests) {
    run([&] {
        std::vector<tessel::DeletePathResponseInfo> responses;
        // Each piece of at most kMaxDeletePaths paths is one exchange; the responses are joined in
        // the order of the pieces.
        for (const auto piece : piecesOf(requests, tessel::kMaxDeletePaths)) {
            std::vector<std::string> paths;
            for (const tessel::DeletePathRequestInfo& request : piece) {
                paths.push_back(textOf(request.path));
            }
            const auto reply = client_.deleteDirectories(paths);
            responses.insert(responses.end(), reply->record.begin(), reply->record.end());
        }
        emit deleteDirectoriesReply(responses);
    });
}

} // namespace vela
