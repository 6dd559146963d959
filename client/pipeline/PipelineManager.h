#pragma once

#include <QObject>

namespace vela {

struct ApplicationContext;
class RecordingManager;
class ServerList;

// The processing pipeline of the cameras' GPU tasks.
class PipelineManager : public QObject {
    Q_OBJECT

public:
    // `context`, `serverList` and `recordingManager` are borrowed and outlive the manager.
    PipelineManager(const ApplicationContext& context, ServerList* serverList,
                    RecordingManager* recordingManager, QObject* parent = nullptr);

private:
    const ApplicationContext& context_;
    ServerList* serverList_;
    RecordingManager* recordingManager_;
};

} // namespace vela
