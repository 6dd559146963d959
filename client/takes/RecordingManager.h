#pragma once

#include <QObject>

namespace vela {

struct ApplicationContext;
class ServerList;

// Starts and stops recordings on the servers.
class RecordingManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::RecordingManager::RecordingState recordingState READ recordingState NOTIFY
                   recordingStateChanged)

public:
    enum RecordingState {
        StoppedRecording = 0,
        StoppingRecording = 1,
        StartedRecording = 2,
        StartingRecording = 3
    };
    Q_ENUM(RecordingState)

    // `context` and `serverList` are borrowed and outlive the manager.
    RecordingManager(const ApplicationContext& context, ServerList* serverList, QObject* parent = nullptr);

    RecordingState recordingState() const { return recordingState_; }

signals:
    void recordingStateChanged();

private:
    const ApplicationContext& context_;
    ServerList* serverList_;
    RecordingState recordingState_ = StoppedRecording;
};

} // namespace vela
