#pragma once
// Plays one stored raw recording back to the client over UDP: frame files are read by several CFileReader
// threads, reduced to thumbnails on the CPU and sent as image packets tagged with a session and a sequence
// id. Which frames go out follows the recording's timestamps: its time line is cut into slots of one display
// interval times the speed, and at most one frame per slot is sent, forward or backward.

#include "frames/FrameTimestamp.h"
#include "tessel/RecordingRecords.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CFileReader;

class CPlaybackStreamer {
public:
    CPlaybackStreamer() = default;
    ~CPlaybackStreamer();
    CPlaybackStreamer(const CPlaybackStreamer&) = delete;
    CPlaybackStreamer& operator=(const CPlaybackStreamer&) = delete;

    // clientAddress: dotted IPv4 text of the client connection; the images go to the request's UDP port
    // there. Returns a tessel::Error: SUCCESS, NOT_EXIST (no metadata or no timestamps), OUT_OF_RANGE (no
    // frames, start frame out of range, too few timestamps), INVALID (display frame rate 0 or less). A
    // refused start leaves a running playback as it is; an accepted one replaces it.
    int32_t startPlayback(const std::string& clientAddress, const StartPlaybackRequestInfo& request);
    // The session id after the change, then the sequence id.
    std::pair<int32_t, int32_t> changePlayback(const ChangePlaybackRequestInfo& request);
    void stopPlayback();

    // True when the latest playback thread ended by an exception (logged).
    bool failed() const { return failed_.load(); }

private:
    struct Session {
        std::string clientAddress;
        StartPlaybackRequestInfo request;
        tessel::RecordingMetadata metadata;
        std::vector<FrameTimestamp> timestamps;
    };
    class ThumbnailPacket;
    struct Run;

    void run(std::stop_token stop, const Session& session);
    // Set-up, then one pass after the other until the stop: restart, bounds, send what was read, queue reads.
    void play(std::stop_token stop, const Session& session);
    // The socket, paths, buffers, records and readers of one playback; none when the socket cannot be
    // opened (logged).
    std::unique_ptr<Run> setUp(const Session& session);
    // A pending restart: drains the reads queued before it and moves to the restart frame.
    void applyRestart(const std::stop_token& stop, Run& run);
    // Sends every frame the readers have finished, as a thumbnail or a header without image.
    void sendFinished(Run& run);
    // Gives each reader with room the frame of its next slot, until the scan leaves the recording.
    void queueReads(Run& run, uint64_t slotLength);
    void queueRead(Run& run, CFileReader& reader, int32_t frame);
    // Re-read from the speed wherever it is needed.
    bool forward();

    std::jthread thread_;
    std::atomic<bool> failed_{false};

    // Guarded by lock_; the playback thread takes the lock for each single read or update.
    std::mutex lock_;
    bool loop_ = false;
    int32_t restartFrame_ = -1; // -1: no jump pending
    bool hold_ = false;
    int32_t speedNumerator_ = 1;
    int32_t speedDenominator_ = 1;
    int32_t sessionId_ = 0;
    int32_t sequenceId_ = 0;
};
