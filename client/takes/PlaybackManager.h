#pragma once

#include <QObject>

namespace vela {

struct ApplicationContext;
class ServerList;

// Plays recorded captures back from the servers.
class PlaybackManager : public QObject {
    Q_OBJECT

public:
    // `context` and `serverList` are borrowed and outlive the manager.
    PlaybackManager(const ApplicationContext& context, ServerList* serverList, QObject* parent = nullptr);

    // Re-reads the playback display rate and image factor from the settings.
    Q_INVOKABLE void displaySettingsChanged();

private:
    const ApplicationContext& context_;
    ServerList* serverList_;
};

} // namespace vela
