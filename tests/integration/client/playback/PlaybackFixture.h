#pragma once
// What the playback tests share: a real capture server with simulated cameras behind a recording relay, one
// take of a fixed number of frames recorded on it, and helpers to read what the client sent and to make
// captures whose camera data are written by hand.

#include "RecordingFixture.h"

#include "takes/PlaybackServer.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include "tessel/Protocol.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace vela::test {

class PlaybackFixture : public RecordingFixture {
public:
    PlaybackFixture() = default;
    // The take goes before the temporary folders it is written to.
    ~PlaybackFixture() { reset(); }

    // `count` cameras at 30 frames per second record a take of `frames` frames.
    bool recordTake(int count, int frames, int subnet) {
        std::vector<testing_support::SimCamera> cameras;
        for (int i = 0; i < count; ++i) {
            cameras.push_back({.serial = static_cast<uint64_t>(51240101 + i),
                               .width = 256,
                               .height = 128,
                               .frameRate = 30});
        }
        if (!setUp(cameras, subnet)) {
            qWarning() << "no rig";
            return false;
        }
        manager_->setRecordingMode(RecordingManager::MultiFrameRecording);
        manager_->setMultiFrameCount(static_cast<uint>(frames));
        take_ = newTake();
        if (take_ == nullptr || !manager_->startRecording(take_)) {
            qWarning() << "the take did not start" << logLines(log_);
            return false;
        }
        if (!QTest::qWaitFor([this] { return manager_->recordingState() == State::StoppedRecording; },
                             30000)) {
            qWarning() << "the take did not end";
            return false;
        }
        QString why;
        if (!entriesComplete(take_, count, frames, &why)) {
            qWarning() << why;
            return false;
        }
        return true;
    }

    PlaybackServer* relay() const { return vela::PlaybackServer::of(rig_->server()); }

    // The bodies of the requests of `type` sent since request number `from`, as records.
    template <typename T> std::vector<T> sent(int32_t type, std::size_t from = 0) const {
        std::vector<T> records;
        for (const auto& request : rig_->requestsOf(type, from)) {
            records.push_back(RecordingRig::bodyAs<T>(request.body));
        }
        return records;
    }

    // The speed and start-frame changes sent since request number `from` (the receiver's holds and resumes
    // are changes too).
    std::vector<ChangePlaybackRequestInfo> restarts(std::size_t from = 0) const {
        std::vector<ChangePlaybackRequestInfo> found;
        for (const auto& change : sent<ChangePlaybackRequestInfo>(CHANGE_PLAYBACK, from)) {
            if (change.changeMask & ChangePlaybackRequestInfo::kApplyRestart) {
                found.push_back(change);
            }
        }
        return found;
    }

    // How many playback requests (start, stop, restart, frame fetch) were sent since request number `from`;
    // the server's status polls go on beside them.
    std::size_t playbackRequests(std::size_t from = 0) const {
        std::size_t count = 0;
        for (const int32_t type : {START_PLAYBACK, STOP_PLAYBACK, GET_RECORD_FRAMES}) {
            count += rig_->requestsOf(type, from).size();
        }
        return count + restarts(from).size();
    }

    // A capture of `fields`, a child of `parent`, below the project's export path.
    RecordCapture* captureOf(const std::vector<RecordCameraData::Fields>& fields, QObject* parent) {
        QJsonArray entries;
        for (const RecordCameraData::Fields& entry : fields) {
            entries.append(RecordCameraData(context_, entry, nullptr).toJson());
        }
        auto* capture =
            new RecordCapture(context_, QStringLiteral("handmade"), RecordCapture::PERFORMANCE_CAPTURE,
                              &project_->exportPath(), parent);
        capture->readJson(QJsonObject{{QStringLiteral("aliasName"), QStringLiteral("handmade")},
                                      {QStringLiteral("recordCameraData"), entries}});
        return capture;
    }

    // The fields of an entry on the rig's server.
    RecordCameraData::Fields onRigServer(int frameRate, int totalFrames, bool success = true) const {
        RecordCameraData::Fields fields;
        fields.cameraSerialNumber = QStringLiteral("51249999");
        fields.serverAddress = rig_->server()->info()->ip();
        fields.serverPort = rig_->server()->info()->port();
        fields.recordPath = QStringLiteral("/nonexistent/recording");
        fields.recordingFileExtension = QStringLiteral("raw");
        fields.totalFrames = totalFrames;
        fields.frameRate = frameRate;
        fields.success = success;
        return fields;
    }

    // Data folder, home and application data of this program only (read when the database is made).
    TemporaryEnvironment environment_;
    RecordCapture* take_ = nullptr; // owned by the project
};

} // namespace vela::test
