#pragma once
// Turns one recorded file into one exported file: a byte copy, a DNG written with libtiff, or a TIFF or JPEG
// encoded by OpenCV after CPU conversion of the frame. Every exported file is written under its name with
// ".part" appended and renamed once whole; a failed file is removed.

#include "frames/ThreadWorker.h"
#include "recording/FrameImageWriter.h"
#include "tessel/Enums.h"
#include "tessel/Protocol.h"
#include "tessel/RecordingRecords.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace recording {

// One file to export. Created and owned by the image exporter, which reuses it for file after file; a
// transcoder borrows it from CThreadWorker::addWork until the exporter takes it back, and writes only
// `error`.
struct TranscodeItem {
    // A raw frame file, or the video file of an encoded recording.
    std::filesystem::path sourceFile;
    // Replaced when it exists; its extension is that of the format.
    std::filesystem::path destinationFile;
    // Of the recording; width, height, pixelFormat, cameraVendor and cameraModel are used.
    tessel::RecordingMetadata metadata;
    ExportFormat format = EXPORT_RAW;
    tessel::Error error = tessel::GENERAL;
};

// What one transcoder keeps from file to file so that a frame's buffers are allocated once, not per file: the
// frame file's bytes, the conversion buffers and the encoded TIFF or JPEG. Owned by one transcoder and used
// only on its thread.
struct TranscodeBuffers {
    std::vector<uint8_t> pixels;
    detail::ImageScratch image;
    std::vector<uint8_t> encoded;
};

// Each returns the item's result and logs its own failure; none throws. Safe to run on several threads at
// once, each on its own item and with its own buffers (borrowed for the call).

// Byte copy, replacing an existing destination. Also used by the exporter for whole encoded recordings.
tessel::Error copyExportFile(const TranscodeItem& item);
// Mono8, the four 8-bit Bayer orders and RGB8 only: the sensor data as it is, one uncompressed strip.
tessel::Error convertRawToDng(const TranscodeItem& item, TranscodeBuffers& buffers);
// At the depth the conversion yields (16-bit words for frames deeper than 8 bits).
tessel::Error convertRawToTiff(const TranscodeItem& item, TranscodeBuffers& buffers);
// Always 8 bits per sample.
tessel::Error convertRawToJpeg(const TranscodeItem& item, TranscodeBuffers& buffers);
// Mono formats as one channel, all others as BGR; the encoding is picked by the destination's extension.
tessel::Error writeRawAsImage(const TranscodeItem& item, bool eightBit, TranscodeBuffers& buffers);

} // namespace recording

// The export worker that produces the file of one TranscodeItem at a time, one per hardware thread under the
// image exporter. It keeps only its buffers between items (their contents never outlive an item); file
// handles and frames are each call's own.
class CFrameTranscoder : public CThreadWorker<recording::TranscodeItem> {
public:
    explicit CFrameTranscoder(std::string_view name = "CFrameTranscoder");
    ~CFrameTranscoder() override;

    // item: borrowed for the call, on the transcoder's thread. Sets item.error by the item's format and
    // returns whether it is SUCCESS. Never throws, so one bad file cannot take the
    // worker thread (and the export waiting for its items) down with it.
    bool process(recording::TranscodeItem& item) override;

protected:
    void onReset() override {}

private:
    recording::TranscodeBuffers buffers_;
};
