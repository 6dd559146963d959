#include "app/TakeEndBeforeClose.h"

#include "takes/RecordCapture.h"
#include "takes/RecordingManager.h"

#include <QTimer>

#include <memory>

namespace vela {

void closeWhenTakeEnded(RecordingManager& recording, QObject* context, std::function<void()> close,
                        std::chrono::milliseconds bound) {
    if (recording.recordingState() == RecordingManager::StoppedRecording) {
        close();
        return;
    }
    const auto closeLater = [context, close] { QTimer::singleShot(0, context, close); };
    // The connection ends itself at the take's end.
    auto done = std::make_shared<QMetaObject::Connection>();
    *done = QObject::connect(&recording, &RecordingManager::recordingStateChanged, context,
                             [&recording, done, closeLater] {
                                 if (recording.recordingState() == RecordingManager::StoppedRecording) {
                                     QObject::disconnect(*done);
                                     closeLater();
                                 }
                             });
    // A new interval restarts a running end timer: a stop already under way is bounded too.
    if (recording.endTimeout() > bound) {
        recording.setEndTimeout(bound);
    }
    if (recording.recordingState() != RecordingManager::StoppingRecording) {
        recording.stopRecording();
    }
}

} // namespace vela
