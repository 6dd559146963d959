#pragma once
// The export queue: one item (a take or a capture) at a time goes to every server; once all of them have
// finished it, the item records where it went and runs the operator's post-export script, and the next item
// starts. The format and the script persist in "exportConfig.json" in the client's data folder.

#include "log/LogLevel.h"
#include "log/QtFormat.h"
#include "tessel/Records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <fmt/format.h>

namespace vela {

struct ApplicationContext;
class Exportable;
class RecordCapture;
class ServerList;

class ExportManager : public QObject {
    Q_OBJECT
    // The waiting items, front (next to start) first; each element is a vela::Exportable.
    Q_PROPERTY(QVariantList exportQueue READ exportQueueVariant NOTIFY exportQueueChanged)
    Q_PROPERTY(vela::Exportable* currentExport READ currentExport NOTIFY currentExportChanged)
    Q_PROPERTY(bool currentCancelled READ currentCancelled NOTIFY currentCancelledChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(QString scriptPath READ scriptPath NOTIFY postExportScriptPathChanged)
    Q_PROPERTY(int exportFormatInt READ exportFormatInt WRITE setExportFormatInt NOTIFY exportFormatChanged)

public:
    // `context` and `serverList` are borrowed and outlive the manager. Reads "exportConfig.json".
    ExportManager(const ApplicationContext& context, ServerList* serverList, QObject* parent = nullptr);
    // Writes "exportConfig.json". Queued items are not touched.
    ~ExportManager() override;
    ExportManager(const ExportManager&) = delete;
    ExportManager& operator=(const ExportManager&) = delete;

    // The items are not owned: they belong to their projects, which may delete them at any time; a deleted
    // item leaves the queue by itself.
    QList<Exportable*> exportQueue() const;
    QVariantList exportQueueVariant() const;
    Exportable* currentExport() const { return currentExport_; }
    bool currentCancelled() const { return currentCancelled_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    QString scriptPath() const { return scriptPath_; }
    int exportFormatInt() const { return exportFormat_; }
    // Keeps the low 8 bits; anything above the last format (H.265) reads as H.265.
    void setExportFormatInt(int format);
    ExportFormat exportFormat() const { return exportFormat_; }

    // The format a stored value stands for, narrowed as setExportFormatInt does.
    static ExportFormat narrowExportFormat(int value);

public slots:
    // Every server that took a part of the current item has finished it (or stopped after a cancel).
    void serversFinishedCurrentExport();
    // False when the item is already waiting; starts it at once when nothing is exporting and the queue
    // is not paused. `toExport` stays owned by its project.
    bool enqueueExport(vela::Exportable* toExport);

public:
    // An empty URL clears the script.
    Q_INVOKABLE void setPostExportScriptUrl(QUrl scriptUrl);
    Q_INVOKABLE void moveExport(int from, int to);
    Q_INVOKABLE void removeFromQueue(vela::Exportable* toRemove);
    Q_INVOKABLE void clearExportQueue();
    Q_INVOKABLE void cancelCurrentExport();
    // Whether a recording stored with this file extension ("", "raw", "h264", "h265") can be exported in the
    // chosen format.
    Q_INVOKABLE bool isExportFromExtSupported(QString fileExtensionName);
    // Asks every server holding images of the capture to delete them (ExportManagerDeletion.cpp); the capture
    // is marked deleted only when each of them was asked. `capture` stays owned by its take.
    Q_INVOKABLE void deleteCapture(vela::RecordCapture* capture);

signals:
    void exportQueueChanged();
    void currentExportChanged();
    void currentCancelledChanged();
    void pausedChanged();
    void postExportScriptPathChanged();
    void exportFormatChanged();

private:
    void startNextExport();
    // Back to idle: no current item, not cancelling.
    void endCurrent();
    // Logs how the servers' parts of the finished item went (frames not in the recordings, the failed parts
    // with their reasons); true when a part failed and the item must not be marked exported.
    bool reportPartsFailed();
    void setCancelled(bool cancelled);
    void forgetDestroyedItems();
    bool dropDestroyedFromQueue();
    void loadConfig();
    void saveConfig() const;
    void writeLog(LogLevel level, const std::string& message) const;

    template <typename... Args>
    void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) const {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }

    const ApplicationContext& context_;
    ServerList* serverList_;
    // Guarded: projects delete their takes and captures on unload or delete without telling the manager.
    QList<QPointer<Exportable>> exportQueue_;
    QPointer<Exportable> currentExport_;
    // An item was handed to the servers and their completion is awaited; stays set when that item is
    // destroyed meanwhile, so that the completion is still matched to it.
    bool exporting_ = false;
    // The exporting item was destroyed and its export is being cancelled.
    bool currentGone_ = false;
    // Kept for the log lines: a destroyed item can no longer be asked.
    QString currentName_;
    bool currentCancelled_ = false;
    bool paused_ = false;
    QString scriptPath_;
    ExportFormat exportFormat_ = EXPORT_RAW;
};

} // namespace vela
