#include "recording/PlaybackStreamer.h"

#include "media/ImagePacket.h"
#include "media/ThumbnailDecimator.h"
#include "media/ThumbnailSenders.h"
#include "recording/FileReader.h"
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
constexpr int32_t kRecordsPerReader = 4;
constexpr int32_t kMaxQueuedPerReader = 3;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string recordingPathOf(const StartPlaybackRequestInfo& request) {
    const auto& path = request.invariants.recordingPath;
    return {path, strnlen(path, sizeof(path))};
}

} // namespace

CPlaybackStreamer::~CPlaybackStreamer() {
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
    if (metadata->countFrames == 0 || static_cast<uint32_t>(startFrame) >= metadata->countFrames) {
        return tessel::OUT_OF_RANGE;
    }
    auto timestamps = recording::readRecordingTimestamps(directory);
    if (timestamps.empty()) {
        return tessel::NOT_EXIST;
    }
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
    thread_ =
        std::jthread([this, session = Session{clientAddress, request, *metadata, std::move(timestamps)}](
                         std::stop_token stop) { run(stop, session); });
    return tessel::SUCCESS;
}

std::pair<int32_t, int32_t> CPlaybackStreamer::changePlayback(const ChangePlaybackRequestInfo& request) {
    const auto& properties = request.properties;
    if (request.changeMask & ChangePlaybackRequestInfo::kApplyLoop) {
        {
            std::lock_guard guard(lock_);
            loop_ = properties.loop;
        }
        spdlog::debug("Playback set do loop to: {}", properties.loop);
    }
    if (request.changeMask & ChangePlaybackRequestInfo::kApplyRestart) {
        {
            std::lock_guard guard(lock_);
            restartFrame_ = properties.restartFrame;
            speedNumerator_ = properties.speed.numerator;
            speedDenominator_ = properties.speed.denominator;
            ++sessionId_;
        }
        spdlog::debug("Playback set restart from to: {}, with speed multiplier {}/{}",
                      properties.restartFrame, properties.speed.numerator, properties.speed.denominator);
    }
    if (request.changeMask & ChangePlaybackRequestInfo::kApplyHold) {
        {
            std::lock_guard guard(lock_);
            hold_ = properties.hold;
        }
        spdlog::debug("Playback set on hold to: {}", properties.hold);
    }
    std::lock_guard guard(lock_);
    return {sessionId_, sequenceId_};
}

void CPlaybackStreamer::stopPlayback() {
    if (thread_.joinable() && !thread_.get_stop_token().stop_requested()) {
        thread_.request_stop();
        thread_.join();
    }
}

void CPlaybackStreamer::run(std::stop_token stop, const Session& session) {
    pthread_setname_np(pthread_self(), "playback");
    try {
        play(stop, session);
    } catch (const std::exception& e) {
        failed_ = true;
        spdlog::error("Playback thread ended by an error: {}", e.what());
    } catch (...) {
        failed_ = true;
        spdlog::error("Playback thread ended by an unknown error");
    }
}

void CPlaybackStreamer::play(std::stop_token stop, const Session& session) {
    const auto& request = session.request;
    const auto& metadata = session.metadata;
    const auto& timestamps = session.timestamps;
    const int32_t readerCount = std::max(request.invariants.fileReaderCount, 0);
    const int32_t decimation = request.invariants.decimation;

    spdlog::debug("Playback thread starting, clinet address: {}, port: {}", session.clientAddress,
                  request.udpPort);
    const uint64_t bufferBytes = uint64_t{metadata.width} * metadata.height * 6;

    tessel::CUdpComm socket;
    const tessel::Error opened =
        socket.open(session.clientAddress.c_str(), request.udpPort, static_cast<int32_t>(bufferBytes));
    if (opened != tessel::SUCCESS) {
        spdlog::error("Problem creating udp socket for playback: {}", tessel::errorName(opened));
        socket.close();
        return;
    }
    spdlog::debug("Number of file readers: {}, number of file info objects: {}", readerCount,
                  kRecordsPerReader * readerCount);

    const int32_t last = static_cast<int32_t>(metadata.countFrames) - 1;
    const std::filesystem::path directory = recordingPathOf(request);
    std::vector<std::filesystem::path> paths;
    paths.reserve(metadata.countFrames);
    for (uint32_t frame = 0; frame < metadata.countFrames; ++frame) {
        paths.push_back(recording::rawFramePath(directory, frame));
    }
    spdlog::debug("Number of frames in recording {}", metadata.countFrames);

    spdlog::debug("Initializing thumbnails to size {} bytes", bufferBytes);
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, bufferBytes);
    ThumbnailDecimator decimator(metadata.width, metadata.height);

    std::vector<std::unique_ptr<PlaybackFileInfo>> records;
    std::vector<PlaybackFileInfo*> freeRecords;
    for (int32_t i = 0; i < kRecordsPerReader * readerCount; ++i) {
        auto record = std::make_unique<PlaybackFileInfo>();
        record->height = metadata.height;
        record->width = metadata.width;
        record->pixelFormat = metadata.pixelFormat;
        record->buffer = std::make_unique<uint8_t[]>(bufferBytes);
        record->bufferBytes = bufferBytes;
        freeRecords.push_back(record.get());
        records.push_back(std::move(record));
    }
    std::vector<std::unique_ptr<CFileReader>> readers;
    for (int32_t i = 0; i < readerCount; ++i) {
        readers.push_back(std::make_unique<CFileReader>(i));
    }

    const uint64_t displayPeriod = 1'000'000ULL / static_cast<uint64_t>(request.invariants.displayFrameRate);
    const uint64_t firstTimestamp = timestamps[0].timestampUs;
    auto timestampOf = [&](int32_t frame) { return timestamps[static_cast<size_t>(frame)].timestampUs; };
    auto clampFrame = [last](int32_t r) { return r > last ? last : (r < 0 ? 0 : r); };

    int32_t f = 0;
    {
        std::lock_guard guard(lock_);
        f = clampFrame(restartFrame_);
    }
    uint64_t target = timestampOf(f);

    std::vector<void*> taken(records.size());
    auto takeAll = [&](CFileReader& reader, auto&& each) {
        auto count = static_cast<int32_t>(taken.size());
        reader.takeResults(taken.data(), count);
        for (int32_t i = 0; i < count; ++i) {
            each(*static_cast<PlaybackFileInfo*>(taken[static_cast<size_t>(i)]));
        }
    };
    auto direction = [this] {
        std::lock_guard guard(lock_);
        return (speedNumerator_ < 0 && speedDenominator_ < 0) ||
               (speedNumerator_ >= 0 && speedDenominator_ > 0);
    };

    while (!stop.stop_requested()) {
        // Restart: reads queued before it belong to the old position and are never sent.
        int32_t restart = kNoRestart;
        {
            std::lock_guard guard(lock_);
            restart = restartFrame_;
            if (restart != kNoRestart) {
                restartFrame_ = kNoRestart;
                hold_ = false;
            }
        }
        if (restart != kNoRestart) {
            for (auto& reader : readers) {
                while (reader->totalAdded() != reader->totalTaken() && !stop.stop_requested()) {
                    takeAll(*reader, [&](PlaybackFileInfo& record) { freeRecords.push_back(&record); });
                    if (reader->totalAdded() != reader->totalTaken()) {
                        sleepMs(1);
                    }
                }
            }
            f = clampFrame(restart);
            target = timestampOf(f);
        }

        double speed = 0;
        bool hold = false;
        bool loop = false;
        {
            std::lock_guard guard(lock_);
            speed = speedDenominator_ == 0 ? 0.0 : static_cast<double>(speedNumerator_) / speedDenominator_;
            hold = hold_;
            loop = loop_;
        }
        const auto slotLength = static_cast<uint64_t>(static_cast<double>(displayPeriod) * std::fabs(speed));
        // A zero slot (speed 0) has no frame to advance to: it holds rather than divide by zero.
        if (hold || slotLength == 0) {
            sleepMs(10);
            continue;
        }

        if (!loop) {
            const bool forward = direction();
            if (forward && f < 0) {
                f = 0;
                target = timestampOf(f);
            } else if (!forward && f > last) {
                f = last;
                target = timestampOf(f);
            }
        } else if (f > last) {
            f = 0;
            target = timestampOf(f);
        } else if (f < 0) {
            f = last;
            target = timestampOf(f);
        }

        for (auto& reader : readers) {
            takeAll(*reader, [&](PlaybackFileInfo& record) {
                const uint64_t t = timestampOf(record.frameIndex);
                const uint64_t ms = (t - firstTimestamp) / 1000;
                bool filled = false;
                if (record.readStatus != tessel::SUCCESS) {
                    spdlog::trace("Problem reading frame {}, skipping", record.frameIndex);
                } else {
                    try {
                        const ThumbnailImageInfo source{record.height, record.width,
                                                        static_cast<uint32_t>(record.pixelFormat)};
                        const ThumbnailImageInfo thumbnail =
                            decimator.decimate(record.buffer.get(), source, decimation);
                        THUMBNAIL_HEADER::fill(packet, decimator.getBuffer(), thumbnail, decimation,
                                               record.frameIndex, t, ms, nullptr);
                        filled = true;
                    } catch (const ThumbnailException& e) {
                        spdlog::warn("Problem converting {}, skipping. {}", record.frameIndex, e.what());
                    }
                }
                if (!filled) {
                    THUMBNAIL_HEADER::fillEmpty(packet, ThumbnailImageInfo{}, record.frameIndex, t, ms);
                }
                packet.header().sessionId = record.sessionId;
                packet.header().sequenceId = record.sequenceId;
                spdlog::trace("Sent Frame: {}, Session Id: {}, SequenceId: {}", record.frameIndex,
                              record.sessionId, record.sequenceId);
                sendThumbnailUdp(&socket, &packet);
                freeRecords.push_back(&record);
                sleepMs(1);
            });
        }

        if (readers.empty()) {
            sleepMs(1);
            continue;
        }
        auto queueRead = [&](CFileReader& reader, int32_t frame) {
            PlaybackFileInfo* record = freeRecords.back();
            freeRecords.pop_back();
            record->frameIndex = frame;
            record->filePath = paths[static_cast<size_t>(frame)];
            record->readStatus = tessel::FILE_IO;
            {
                std::lock_guard guard(lock_);
                record->sessionId = sessionId_;
                record->sequenceId = sequenceId_++;
            }
            reader.addWork(record);
        };
        for (auto& reader : readers) {
            if (freeRecords.empty()) {
                break;
            }
            if (reader->inputCount() >= kMaxQueuedPerReader) {
                continue;
            }
            const bool forward = direction();
            const int32_t f0 = f;
            int32_t k = f;
            bool queued = false;
            while (k >= 0 && k <= last) {
                const uint64_t p = timestampOf(k);
                const double sinceFirst = static_cast<double>(p) - static_cast<double>(firstTimestamp);
                double slot = 0;
                if (forward) {
                    if (p < target) {
                        ++k;
                        continue;
                    }
                    slot = std::floor(sinceFirst / static_cast<double>(slotLength)) + 1;
                } else {
                    if (p > target) {
                        --k;
                        continue;
                    }
                    slot = std::ceil(sinceFirst / static_cast<double>(slotLength)) - 1;
                }
                // Before the first frame the slot start would be negative: no unsigned value for it exists,
                // and no frame lies there.
                const double next =
                    static_cast<double>(firstTimestamp) + slot * static_cast<double>(slotLength);
                target = next > 0 ? static_cast<uint64_t>(next) : 0;
                queueRead(*reader, k);
                f = forward ? k + 1 : k - 1;
                queued = true;
                break;
            }
            if (!queued) {
                if (forward && f0 != last) {
                    queueRead(*reader, last);
                } else if (!forward && f0 != 0) {
                    queueRead(*reader, 0);
                }
                f = k;
                break;
            }
        }
        sleepMs(1);
    }

    THUMBNAIL_HEADER::freePackets(packet);
    for (auto& reader : readers) {
        reader->stop();
    }
    readers.clear();
    socket.close();
}
