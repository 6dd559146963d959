/*
 * Streams one recording to a client as thumbnail packets over UDP. startPlayback checks the
 * recording's metadata and timestamps, stores the control fields under lock_ and starts a thread
 * that owns a Run: socket, frame paths, a pool of read records and CFileReader threads. Each pass
 * of that thread takes a pending restart, reads speed, hold and loop under lock_, folds the
 * position back into the recording, sends every finished read, then queues new reads chosen by
 * pickFrameForSlot. changePlayback only updates the lock_-guarded fields from the caller's thread;
 * the playback thread sees them at its next read.
 */
#include "recording/PlaybackStreamer.h"

#include "media/ImagePacket.h"
#include "media/ThumbnailDecimator.h"
#include "media/ThumbnailSenders.h"
#include "recording/FileReader.h"
#include "recording/PlaybackSlots.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/UdpSocket.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

namespace {

constexpr int32_t kNoRestart = -1;
// Size of the record pool per reader; with 3 readers setUp makes 12 records.
constexpr int32_t kRecordsPerReader = 4;
// queueReads passes over a reader that already holds this many queued reads.
constexpr int32_t kMaxQueuedPerReader = 3;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string recordingPathOf(const StartPlaybackRequestInfo& request) {
    const auto& path = request.invariants.recordingPath;
    // The length is bounded by the field's size, so a field without a terminating NUL still gives
    // a bounded string.
    return {path, strnlen(path, sizeof(path))};
}

} // namespace

CPlaybackStreamer::~CPlaybackStreamer() {
    // Joins the playback thread before the members it uses through this go.
    stopPlayback();
}

int32_t CPlaybackStreamer::startPlayback(const std::string& clientAddress,
                                         const StartPlaybackRequestInfo& request) {
    const std::filesystem::path directory = recordingPathOf(request);
    const auto metadata = recording::readRecordingMetadata(directory);
    if (!metadata) {
        return tessel::NOT_EXIST;
    }
    const int32_t startFrame = request.properties.restartFrame;
    // A negative start frame turns into a large unsigned value here, so -1 is refused as out of
    // range like any frame at or past the count.
    if (metadata->countFrames == 0 || static_cast<uint32_t>(startFrame) >= metadata->countFrames) {
        return tessel::OUT_OF_RANGE;
    }
    auto timestamps = recording::readRecordingTimestamps(directory);
    if (timestamps.empty()) {
        return tessel::NOT_EXIST;
    }
    // More timestamps than frames are accepted; setUp uses only the first countFrames.
    if (timestamps.size() < metadata->countFrames) {
        spdlog::error("Not enough timestamps. Frame count {}, timestamp count {}", metadata->countFrames,
                      timestamps.size());
        return tessel::OUT_OF_RANGE;
    }
    // A negative rate would make a negative display period, turned into a huge unsigned slot length.
    if (request.invariants.displayFrameRate <= 0) {
        spdlog::error("Invalid display frame rate: {}", request.invariants.displayFrameRate);
        return tessel::INVALID;
    }

    // The old thread goes first: it would otherwise take the new start frame as its own restart.
    stopPlayback();
    {
        std::lock_guard guard(lock_);
        loop_ = request.properties.loop;
        hold_ = request.properties.hold;
        speedNumerator_ = request.properties.speed.numerator;
        speedDenominator_ = request.properties.speed.denominator;
        restartFrame_ = startFrame;
        sessionId_ = 0;
        sequenceId_ = 0;
    }
    failed_ = false;
    // The lambda holds its own Session, so run and the Run's timestamp span refer to data that
    // lives as long as the thread.
    thread_ =
        std::jthread([this, session = Session{clientAddress, request, *metadata, std::move(timestamps)}](
                         std::stop_token stop) { run(stop, session); });
    return tessel::SUCCESS;
}

std::pair<int32_t, int32_t> CPlaybackStreamer::changePlayback(const ChangePlaybackRequestInfo& request) {
    const auto& properties = request.properties;
    const bool loop = (request.changeMask & ChangePlaybackRequestInfo::kApplyLoop) != 0;
    // Each field group applies only when its bit is set in changeMask; the speed changes only
    // together with a restart.
    const bool restart = (request.changeMask & ChangePlaybackRequestInfo::kApplyRestart) != 0;
    const bool hold = (request.changeMask & ChangePlaybackRequestInfo::kApplyHold) != 0;
    std::pair<int32_t, int32_t> ids;
    {
        // One change is applied whole: the playback thread takes a restart (and lifts the hold with it)
        // between two passes, and must not take it before this change's hold is set, or the hold set after
        // would outlast the restart that was to lift it.
        std::lock_guard guard(lock_);
        if (loop) {
            loop_ = properties.loop;
        }
        if (restart) {
            restartFrame_ = properties.restartFrame;
            speedNumerator_ = properties.speed.numerator;
            speedDenominator_ = properties.speed.denominator;
            // The session id changes only on restart; queueRead stamps it on each read, so packets
            // carry the session they were queued in.
            ++sessionId_;
        }
        if (hold) {
            hold_ = properties.hold;
        }
        ids = {sessionId_, sequenceId_};
    }
    if (loop) {
        spdlog::debug("Playback set do loop to: {}", properties.loop);
    }
    if (restart) {
        spdlog::debug("Playback set restart from to: {}, with speed multiplier {}/{}",
                      properties.restartFrame, properties.speed.numerator, properties.speed.denominator);
    }
    if (hold) {
        spdlog::debug("Playback set on hold to: {}", properties.hold);
    }
    return ids;
}

void CPlaybackStreamer::stopPlayback() {
    // A second call, or one after the thread was already asked to stop, does nothing; the join
    // waits for the thread to release its Run.
    if (thread_.joinable() && !thread_.get_stop_token().stop_requested()) {
        thread_.request_stop();
        thread_.join();
    }
}

void CPlaybackStreamer::run(std::stop_token stop, const Session& session) {
    pthread_setname_np(pthread_self(), "playback");
    try {
        // An exception leaving the thread function would end the process, so it is caught, logged
        // and recorded in failed_.
        play(stop, session);
    } catch (const std::exception& e) {
        failed_ = true;
        spdlog::error("Playback thread ended by an error: {}", e.what());
    } catch (...) {
        failed_ = true;
        spdlog::error("Playback thread ended by an unknown error");
    }
}

// The image-packet buffer of one playback, released however the thread ends.
class CPlaybackStreamer::ThumbnailPacket {
public:
    explicit ThumbnailPacket(uint64_t imageBytes) { THUMBNAIL_HEADER::allocatePackets(packet_, imageBytes); }
    ~ThumbnailPacket() { THUMBNAIL_HEADER::freePackets(packet_); }
    ThumbnailPacket(const ThumbnailPacket&) = delete;
    ThumbnailPacket& operator=(const ThumbnailPacket&) = delete;
    ImagePacket& get() { return packet_; }

private:
    ImagePacket packet_;
};

// Everything one playback thread owns. Released in reverse order when the thread ends: the packet buffer,
// then the readers (stopped before the records they read into go), then the socket.
struct CPlaybackStreamer::Run {
    tessel::CUdpComm socket;
    std::vector<std::filesystem::path> paths;
    std::unique_ptr<ThumbnailDecimator> decimator;
    // Each record belongs to this thread while on freeRecords, to a reader from addWork to takeResults.
    std::vector<std::unique_ptr<PlaybackFileInfo>> records;
    std::vector<PlaybackFileInfo*> freeRecords;
    std::vector<std::unique_ptr<CFileReader>> readers;
    std::unique_ptr<ThumbnailPacket> packet;
    // Scratch for takeResults, as large as the record pool.
    std::vector<PlaybackFileInfo*> taken;
    playback::Position position;

    // A view of the Session's timestamps, trimmed to the frame count.
    playback::Timestamps timestamps;
    int32_t decimation = 0;
    // Microseconds between two displayed frames; the slot length is this times the speed's
    // magnitude.
    uint64_t displayPeriodUs = 0;

    // Takes every finished record of the reader back, in the order it gives them.
    template <class Each> void takeAll(CFileReader& reader, Each&& each) {
        // count goes in as the room in taken; the loop then uses it as the number of records
        // returned.
        auto count = static_cast<int32_t>(taken.size());
        reader.takeResults(taken.data(), count);
        for (int32_t i = 0; i < count; ++i) {
            each(*taken[static_cast<std::size_t>(i)]);
        }
    }
};

std::unique_ptr<CPlaybackStreamer::Run> CPlaybackStreamer::setUp(const Session& session) {
    const auto& request = session.request;
    const auto& metadata = session.metadata;
    // A negative reader count becomes 0: no readers and no records, and play then queues no reads.
    const int32_t readerCount = std::max(request.invariants.fileReaderCount, 0);
    spdlog::debug("Playback thread starting, clinet address: {}, port: {}", session.clientAddress,
                  request.udpPort);
    // Computed in 64 bits; the same size serves the socket buffer, the thumbnail packet and each
    // record's buffer.
    const uint64_t bufferBytes = uint64_t{metadata.width} * metadata.height * 6;

    auto run = std::make_unique<Run>();
    const tessel::Error opened =
        run->socket.open(session.clientAddress.c_str(), request.udpPort, static_cast<int32_t>(bufferBytes));
    if (opened != tessel::SUCCESS) {
        spdlog::error("Problem creating udp socket for playback: {}", tessel::errorName(opened));
        run->socket.close();
        return nullptr;
    }
    spdlog::debug("Number of file readers: {}, number of file info objects: {}", readerCount,
                  kRecordsPerReader * readerCount);

    const std::filesystem::path directory = recordingPathOf(request);
    run->paths.reserve(metadata.countFrames);
    for (uint32_t frame = 0; frame < metadata.countFrames; ++frame) {
        run->paths.push_back(recording::rawFramePath(directory, frame));
    }
    spdlog::debug("Number of frames in recording {}", metadata.countFrames);

    spdlog::debug("Initializing thumbnails to size {} bytes", bufferBytes);
    run->packet = std::make_unique<ThumbnailPacket>(bufferBytes);
    run->decimator = std::make_unique<ThumbnailDecimator>(metadata.width, metadata.height);
    for (int32_t i = 0; i < kRecordsPerReader * readerCount; ++i) {
        auto record = std::make_unique<PlaybackFileInfo>();
        record->height = metadata.height;
        record->width = metadata.width;
        record->pixelFormat = metadata.pixelFormat;
        record->buffer = std::make_unique<uint8_t[]>(bufferBytes);
        record->bufferBytes = bufferBytes;
        run->freeRecords.push_back(record.get());
        run->records.push_back(std::move(record));
    }
    for (int32_t i = 0; i < readerCount; ++i) {
        run->readers.push_back(std::make_unique<CFileReader>(i));
    }
    run->taken.resize(run->records.size());

    // The start checked that there are at least as many timestamps as frames.
    run->timestamps = playback::Timestamps(session.timestamps).first(metadata.countFrames);
    run->decimation = request.invariants.decimation;
    // Whole microseconds: 60 frames per second gives 16666; a rate above 1,000,000 gives 0, which
    // play treats as held on every pass.
    run->displayPeriodUs = 1'000'000ULL / static_cast<uint64_t>(request.invariants.displayFrameRate);
    {
        std::lock_guard guard(lock_);
        // Starts at the frame startPlayback stored in restartFrame_, clamped into the recording.
        run->position = playback::positionAt(run->timestamps, restartFrame_);
    }
    return run;
}

bool CPlaybackStreamer::forward() {
    std::lock_guard guard(lock_);
    // Direction is the sign of the quotient: 2/1 and -1/-2 go forward, -1/2 and 1/-2 backward; 0/1
    // goes forward, while a denominator of 0 is never forward.
    return (speedNumerator_ < 0 && speedDenominator_ < 0) || (speedNumerator_ >= 0 && speedDenominator_ > 0);
}

void CPlaybackStreamer::applyRestart(const std::stop_token& stop, Run& run) {
    int32_t restart = kNoRestart;
    {
        std::lock_guard guard(lock_);
        // Taking the restart and clearing it happen under one lock, so a restart set by
        // changePlayback is applied once, and applying it lifts the hold.
        restart = restartFrame_;
        if (restart != kNoRestart) {
            restartFrame_ = kNoRestart;
            hold_ = false;
        }
    }
    if (restart == kNoRestart) {
        return;
    }
    // Reads queued before the restart belong to the old position and are never sent.
    for (auto& reader : run.readers) {
        // Reads still queued are waited for and their records returned to the free list unsent; a
        // stop request ends the wait early.
        while (reader->totalAdded() != reader->totalTaken() && !stop.stop_requested()) {
            run.takeAll(*reader, [&](PlaybackFileInfo& record) { run.freeRecords.push_back(&record); });
            if (reader->totalAdded() != reader->totalTaken()) {
                sleepMs(1);
            }
        }
    }
    run.position = playback::positionAt(run.timestamps, restart);
}

void CPlaybackStreamer::sendFinished(Run& run) {
    // Each packet carries the frame's time relative to the first frame: at 5,250,000 µs with a
    // first timestamp of 5,000,000 µs, ms is 250.
    const uint64_t firstTimestamp = run.timestamps[0].timestampUs;
    ImagePacket& packet = run.packet->get();
    for (auto& reader : run.readers) {
        run.takeAll(*reader, [&](PlaybackFileInfo& record) {
            const uint64_t t = run.timestamps[static_cast<std::size_t>(record.frameIndex)].timestampUs;
            const uint64_t ms = (t - firstTimestamp) / 1000;
            bool filled = false;
            // A failed read or conversion still sends a header without image, so the client gets
            // the frame's index and times.
            if (record.readStatus != tessel::SUCCESS) {
                spdlog::trace("Problem reading frame {}, skipping", record.frameIndex);
            } else {
                try {
                    const ThumbnailImageInfo source{record.height, record.width,
                                                    static_cast<uint32_t>(record.pixelFormat)};
                    const ThumbnailImageInfo thumbnail =
                        run.decimator->decimate(record.buffer.get(), source, run.decimation);
                    THUMBNAIL_HEADER::fill(packet, run.decimator->getBuffer(), thumbnail, run.decimation,
                                           record.frameIndex, t, ms, nullptr);
                    filled = true;
                } catch (const ThumbnailException& e) {
                    spdlog::warn("Problem converting {}, skipping. {}", record.frameIndex, e.what());
                }
            }
            if (!filled) {
                THUMBNAIL_HEADER::fillEmpty(packet, ThumbnailImageInfo{}, record.frameIndex, t, ms);
            }
            // The ids stamped when the read was queued, not the current ones, so packets read
            // before a change keep their old session id.
            packet.header().sessionId = record.sessionId;
            packet.header().sequenceId = record.sequenceId;
            spdlog::trace("Sent Frame: {}, Session Id: {}, SequenceId: {}", record.frameIndex,
                          record.sessionId, record.sequenceId);
            sendThumbnailUdp(&run.socket, &packet);
            run.freeRecords.push_back(&record);
            // Each send waits 1 ms, which paces packets and lengthens a pass by 1 ms per finished
            // read.
            sleepMs(1);
        });
    }
}

void CPlaybackStreamer::queueRead(Run& run, CFileReader& reader, int32_t frame) {
    // queueReads checks that freeRecords is not empty; the record belongs to the reader until
    // takeResults returns it.
    PlaybackFileInfo* record = run.freeRecords.back();
    run.freeRecords.pop_back();
    record->frameIndex = frame;
    record->filePath = run.paths[static_cast<std::size_t>(frame)];
    // Any status other than SUCCESS makes sendFinished send the frame without image.
    record->readStatus = tessel::FILE_IO;
    {
        std::lock_guard guard(lock_);
        record->sessionId = sessionId_;
        // Both ids are read and the sequence advanced under lock_, which changePlayback uses to
        // report them.
        record->sequenceId = sequenceId_++;
    }
    reader.addWork(record);
}

void CPlaybackStreamer::queueReads(Run& run, uint64_t slotLength) {
    for (auto& reader : run.readers) {
        if (run.freeRecords.empty()) {
            return;
        }
        // A full reader is passed over without using up a slot.
        if (reader->inputCount() >= kMaxQueuedPerReader) {
            continue;
        }
        // One frame per reader with room, so a pass queues at most one frame per reader; the
        // position advances even when the pick has no frame.
        const playback::SlotPick pick =
            playback::pickFrameForSlot(run.timestamps, run.position, slotLength, forward());
        if (pick.frame) {
            queueRead(run, *reader, *pick.frame);
        }
        run.position = pick.next;
        // Once the scan left the recording, the rest of the pass waits for keepWithinRecording at
        // the next pass.
        if (pick.leftRecording) {
            return;
        }
    }
}

void CPlaybackStreamer::play(std::stop_token stop, const Session& session) {
    const std::unique_ptr<Run> run = setUp(session);
    if (!run) {
        return;
    }
    while (!stop.stop_requested()) {
        applyRestart(stop, *run);

        double speed = 0;
        bool hold = false;
        bool loop = false;
        {
            std::lock_guard guard(lock_);
            // A denominator of 0 counts as speed 0.
            speed = speedDenominator_ == 0 ? 0.0 : static_cast<double>(speedNumerator_) / speedDenominator_;
            hold = hold_;
            loop = loop_;
        }
        // The magnitude only, as direction comes from forward(). Example: 16666 µs at speed 2
        // gives 33332, at 1/2 gives 8333.
        const auto slotLength =
            static_cast<uint64_t>(static_cast<double>(run->displayPeriodUs) * std::fabs(speed));
        // A zero slot (speed 0) has no frame to advance to: it holds rather than divide by zero.
        if (hold || slotLength == 0) {
            // While held, finished reads are not sent either; they wait in their readers.
            sleepMs(10);
            continue;
        }
        // Folded back before sending and queueing, so a scan that left the recording last pass
        // wraps or stops on its end here.
        run->position = playback::keepWithinRecording(run->timestamps, run->position, loop, forward());

        sendFinished(*run);
        if (!run->readers.empty()) {
            queueReads(*run, slotLength);
        }
        sleepMs(1);
    }
}
