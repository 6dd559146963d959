#include "takes/RecordingManager.h"

#include "takes/RecordCapture.h"

#include <QTimer>

namespace vela {

RecordingManager::RecordingManager(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList), endTimer_(new QTimer(this)) {
    endTimer_->setSingleShot(true);
    endTimer_->setInterval(kDefaultEndTimeout);
}

RecordingManager::~RecordingManager() = default;

void RecordingManager::setRecordingMode(RecordingMode mode) {
    if (mode == recordingMode_)
        return;
    recordingMode_ = mode;
    emit recordingModeChanged();
}

void RecordingManager::setMultiFrameCount(uint count) {
    if (count == multiFrameCount_)
        return;
    multiFrameCount_ = count;
    emit multiFrameCountChanged();
}

void RecordingManager::setEndTimeout(std::chrono::milliseconds timeout) {
    endTimer_->setInterval(timeout);
}

std::chrono::milliseconds RecordingManager::endTimeout() const {
    return endTimer_->intervalAsDuration();
}

bool RecordingManager::startRecording(RecordCapture*) {
    return false;
}

void RecordingManager::stopRecording() {}

void RecordingManager::cameraStartedRecording(Camera*, tessel::StartRecordingResponseInfo) {}

void RecordingManager::cameraFinishedRecording(Camera*, bool) {}

void RecordingManager::storageFullStopRecording(const IStorageDevice*) {}

void RecordingManager::gotPrimaryCameraTimestamp(tessel::GetCurrentTimestampResponseInfo) {}

} // namespace vela
