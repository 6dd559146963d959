#pragma once
// What every recording manager test holds: settings and log, a server list with one recording rig, a record
// database with one project in the temporary data folder, and the manager under test.

#include "RecordingRig.h"
#include "SharedDisk.h"

#include "app/Registration.h"
#include "log/LogMessageList.h"
#include "settings/AppSettings.h"
#include "settings/ApplicationContext.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordingManager.h"

#include "LogLines.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace vela::test {

class RecordingFixture {
public:
    using State = RecordingManager::RecordingState;

    RecordingFixture() {
        qputenv("LUMORAPRO_MANUAL_START", "1");
        settings_.diskPercent = kSharedDiskPercent;
    }
    ~RecordingFixture() { reset(); }

    // A rig of `cameras`, a fresh project and a manager that notes each state it passes through.
    bool setUp(const std::vector<testing_support::SimCamera>& cameras, int subnet, bool emulatedGpu = false,
               Camera::StreamSetting setting = Camera::StreamNoThumbail, bool throughRelay = true) {
        list_ = std::make_unique<ServerList>(context_);
        rig_ =
            std::make_unique<RecordingRig>(list_.get(), cameras, subnet, emulatedGpu, setting, throughRelay);
        if (!rig_->ready()) {
            qWarning() << rig_->failure();
            return false;
        }
        // One data folder serves the whole program: each test has a project of its own.
        projectName_ = QStringLiteral("shoot%1").arg(++projects_);
        records_ = std::make_unique<RecordDatabase>(context_);
        if (!records_->userAddNewProject(projectName_)) {
            return false;
        }
        project_ = records_->userGetProjectLoadIfNeeded(projectName_);
        manager_ = std::make_unique<RecordingManager>(context_, list_.get());
        // As the back end has it: the stored takes are recovered too.
        manager_->recovery()->watch(records_.get());
        QObject::connect(manager_.get(), &RecordingManager::recordingStateChanged, manager_.get(),
                         [this] { states_.push_back(manager_->recordingState()); });
        QObject::connect(manager_.get(), &RecordingManager::guiErrorMessageShow, manager_.get(),
                         [this](const QString& message) { shown_ << message; });
        log_.clearLog();
        return project_ != nullptr;
    }

    // A test may have stalled the server (SIGSTOP): it runs again first, so that its rig can end it.
    void reset() {
        if (rig_ != nullptr) {
            ::kill(rig_->capture().process().pid(), SIGCONT);
        }
        manager_.reset();
        records_.reset();
        list_.reset();
        rig_.reset();
        states_.clear();
        shown_.clear();
        log_.clearLog();
    }

    RecordCapture* newTake(const QString& name = QStringLiteral("walk")) {
        return project_->userAddNewTake(name);
    }

    // The lines of the log that contain `part`.
    QStringList linesWith(const QString& part) const { return logLines(log_).filter(part); }

    // The camera-data objects of the project's file as it is on disk now, wherever they sit in it.
    QList<QJsonObject> savedEntries() const {
        QFile file(records_->projectFilePath(projectName_));
        QList<QJsonObject> found;
        if (file.open(QIODevice::ReadOnly)) {
            collectEntries(QJsonDocument::fromJson(file.readAll()).object(), found);
        }
        return found;
    }
    static void collectEntries(const QJsonValue& value, QList<QJsonObject>& found) {
        if (value.isArray()) {
            for (const QJsonValue& element : value.toArray()) {
                collectEntries(element, found);
            }
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            if (object.contains(QStringLiteral("cameraSerialNumber"))) {
                found.append(object);
                return;
            }
            for (const QJsonValue& member : object) {
                collectEntries(member, found);
            }
        }
    }

    // The names of the files in `directory` and below.
    static QStringList filesIn(const QString& directory) {
        QStringList names;
        QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            names << it.fileName();
        }
        return names;
    }
    // The frame files of `directory` and below that carry their final name: whole on disk and journalled.
    // A frame still being written has a temporary name, and a server killed then leaves no frame of it.
    static int wholeFrames(const QString& directory) {
        return static_cast<int>(
            filesIn(directory).filter(QRegularExpression(QStringLiteral("^frame\\d+\\.raw$"))).size());
    }
    static int timestampLines(const QString& directory) {
        QFile file(directory + QStringLiteral("/timestamps.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        return file.readAll().count("\r\n");
    }

    // Every entry of `capture` a success with `frames` frames (any above 0 for -1) whose folder holds a frame
    // file for each frame that is not bad, meta.json and timestamps.txt with one line per frame. A take
    // recovered after a kill may lack a frame in its middle (one saver was still writing it while later
    // frames were whole): it is counted, has its line and is among the bad frames.
    static bool entriesComplete(const RecordCapture* capture, int count, int frames, QString* why) {
        if (capture->numCameras() != count) {
            *why = QStringLiteral("%1 entries").arg(capture->numCameras());
            return false;
        }
        for (const RecordCameraData* entry : capture->cameraData()) {
            const QStringList files = filesIn(entry->recordPath());
            const int expected = frames < 0 ? entry->totalFrames() : frames;
            if (!entry->success() || entry->totalFrames() <= 0 || entry->totalFrames() != expected ||
                !files.contains(QStringLiteral("meta.json")) ||
                files.size() - 2 != expected - entry->badFrames() ||
                timestampLines(entry->recordPath()) != expected) {
                *why = QStringLiteral("%1: success %2, %3 frames (%4 bad), files %5 in %6")
                           .arg(entry->cameraSerialNumber())
                           .arg(entry->success())
                           .arg(entry->totalFrames())
                           .arg(entry->badFrames())
                           .arg(files.join(QLatin1Char(',')), entry->recordPath());
                return false;
            }
        }
        return true;
    }

    AppSettings settings_;
    LogMessageList log_;
    ApplicationContext context_{&settings_, &log_};
    std::unique_ptr<ServerList> list_;
    std::unique_ptr<RecordingRig> rig_;
    std::unique_ptr<RecordDatabase> records_;
    RecordProject* project_ = nullptr; // owned by the database
    QString projectName_;
    int projects_ = 0;
    std::unique_ptr<RecordingManager> manager_;
    std::vector<State> states_;
    QStringList shown_;
};

} // namespace vela::test
