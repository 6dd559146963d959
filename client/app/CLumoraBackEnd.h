#pragma once

#include "cameras/CThumbnailPainterLive.h"
#include "cameras/FocusTool.h"
#include "cameras/Histogram.h"
#include "cameras/Lut.h"
#include "cameras/SelectedCamera.h"
#include "log/LogLevel.h"
#include "pipeline/PipelineManager.h"
#include "servers/ServerList.h"
#include "settings/AppConfigManager.h"
#include "takes/ExportManager.h"
#include "takes/PlaybackManager.h"
#include "takes/ProjectChoice.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordingManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <string_view>
#include <vector>

namespace vela {

// Root of the client's model, published to QML as `lumoraBackEnd`. It owns the settings and every model
// (as Qt children), wires a few signals between them and loads, saves, exports and imports the system
// configuration file systemInfo.json. GUI thread only.
class CLumoraBackEnd : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::Histogram* histogram READ histogram NOTIFY histogramChanged)
    Q_PROPERTY(vela::FocusTool* focusTool READ focusTool NOTIFY focusToolChanged)
    Q_PROPERTY(vela::Lut* lut READ lut NOTIFY newLut)
    Q_PROPERTY(vela::ServerList* serverlist READ serverlist CONSTANT)
    Q_PROPERTY(vela::SelectedCamera* selectedCamera READ selectedCamera CONSTANT)
    Q_PROPERTY(vela::AppConfigManager* config READ config NOTIFY appConfigManagerChanged)
    Q_PROPERTY(vela::RecordDatabase* recordDatabase READ recordDatabase NOTIFY recordDatabaseChanged)
    Q_PROPERTY(vela::ProjectChoice* projectChoice READ projectChoice CONSTANT)
    Q_PROPERTY(vela::PlaybackManager* playback READ playback CONSTANT)
    Q_PROPERTY(vela::RecordingManager* recording READ recording CONSTANT)
    Q_PROPERTY(vela::ExportManager* exporter READ exporter CONSTANT)
    Q_PROPERTY(vela::PipelineManager* pipeline READ pipeline CONSTANT)
    Q_PROPERTY(QString applicationVersion READ applicationVersion CONSTANT)
    Q_PROPERTY(bool velaIsLinux READ velaIsLinux CONSTANT)
    Q_PROPERTY(bool showAllAutoAlgorithmRegions READ showAllAutoAlgorithmRegions WRITE
                   setShowAllAutoAlgorithmRegions NOTIFY showAllAutoAlgorithmRegionsChanged)

public:
    // Creates the settings, then every model, and loads systemInfo.json.
    explicit CLumoraBackEnd(QObject* parent = nullptr);

    Histogram* histogram() const { return histogram_; }
    FocusTool* focusTool() const { return focusTool_; }
    Lut* lut() const { return lut_; }
    ServerList* serverlist() const { return serverlist_; }
    SelectedCamera* selectedCamera() const { return selectedCamera_; }
    AppConfigManager* config() const { return config_; }
    RecordDatabase* recordDatabase() const { return recordDatabase_; }
    // The project the Recording, Playback and Project tabs show alike.
    ProjectChoice* projectChoice() const { return projectChoice_; }
    PlaybackManager* playback() const { return playback_; }
    RecordingManager* recording() const { return recording_; }
    ExportManager* exporter() const { return exporter_; }
    PipelineManager* pipeline() const { return pipeline_; }

    QString applicationVersion() const;
    // The client runs on Linux: the views take the Linux user-name pattern and allow the connection
    // settings of a server on the local machine.
    bool velaIsLinux() const;
    bool showAllAutoAlgorithmRegions() const { return showAllAutoAlgorithmRegions_; }
    void setShowAllAutoAlgorithmRegions(bool show);

    // Whether the system configuration was read (or there was none); while false, nothing is saved and
    // closing the window does not ask to save.
    bool isSystemInitialised() const { return systemInitialised_; }

    // The local user's name: USERNAME, else USER, else empty.
    Q_INVOKABLE QString localUserName() const;
    Q_INVOKABLE bool saveSystemInfo();
    // Saves, then copies systemInfo.json into the folder `fileUrl` names.
    Q_INVOKABLE bool exportSystemInfo(QUrl fileUrl);
    // Replaces systemInfo.json by the JSON file `fileUrl` names (the current one kept with ".old"
    // appended); the new configuration takes effect at the next start, so applicationCloseRequest follows.
    Q_INVOKABLE bool importSystemInfo(QUrl fileUrl);
    // The pipeline editor is not offered in this build; only tests switch it on, to reach its views.
    Q_INVOKABLE bool isPipelineAvailable() const { return pipelineAvailable_; }
    void setPipelineAvailableForTesting(bool available) { pipelineAvailable_ = available; }
    Q_INVOKABLE bool isReconAvailable() const { return false; }
    // Attaches a live painter to its camera, and hands its selected images to the histogram and focus tool
    // and the focus tool's clearing of its regions to the painter. Registering twice connects once.
    Q_INVOKABLE void registerThumbnailPainterLive(vela::CThumbnailPainterLive* painter, vela::Camera* camera);
    // Detaches the painter from the camera when it is the one attached there.
    Q_INVOKABLE void unregisterThumbnailPainterLive(vela::CThumbnailPainterLive* painter,
                                                    vela::Camera* camera);
    // The data role under which the graph toolkit's list models give a row's object.
    Q_INVOKABLE Qt::ItemDataRole getQcmItemDataRoleEnum() const;

signals:
    void applicationCloseRequest(QString applicationCloseMessage);
    void showAllAutoAlgorithmRegionsChanged();
    // The objects behind these properties never change; nothing emits them.
    void histogramChanged();
    void focusToolChanged();
    void newLut();
    void appConfigManagerChanged();
    void recordDatabaseChanged();

public slots:
    void applyLutToCameras(std::vector<uint> entries, bool applyToAll);

    // For the exit: waits, at most ServerSecret::kStoreTimeoutMs, for the secret store to answer the store
    // requests still running (the close question's save starts them), then takes the passwords the store
    // now holds out of systemInfo.json.
    void finishSecretStores();

private slots:
    void secretStored(bool stored);

private:
    bool isStoringSecrets() const;
    // Blanks the "auth" of each server entry of systemInfo.json whose password the store holds now.
    void dropStoredPasswordsFromFile();
    void loadSystemInfo();
    void log(LogLevel level, std::string_view text);
    void log(LogLevel level, std::string_view format, const QString& first);
    void log(LogLevel level, std::string_view format, const QString& first, const QString& second);

    // Children of the back end, adopted in reverse order of creation so that the pipeline manager is
    // deleted first and the settings, whose context the others borrow, last.
    AppConfigManager* config_ = nullptr;
    ServerList* serverlist_ = nullptr;
    Histogram* histogram_ = nullptr;
    FocusTool* focusTool_ = nullptr;
    Lut* lut_ = nullptr;
    SelectedCamera* selectedCamera_ = nullptr;
    RecordDatabase* recordDatabase_ = nullptr;
    ProjectChoice* projectChoice_ = nullptr;
    PlaybackManager* playback_ = nullptr;
    RecordingManager* recording_ = nullptr;
    ExportManager* exporter_ = nullptr;
    PipelineManager* pipeline_ = nullptr;
    // The painter each camera was given here, so that only that painter detaches it again.
    struct AttachedPainter {
        QPointer<Camera> camera;
        QPointer<CThumbnailPainterLive> painter;
    };
    std::vector<AttachedPainter> attachedPainters_;
    bool systemInitialised_ = false;
    bool pipelineAvailable_ = false;
    bool showAllAutoAlgorithmRegions_ = false;
};

} // namespace vela
