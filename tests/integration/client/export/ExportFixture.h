#pragma once
// What the export tests share: one recording rig (a real server with two simulated cameras), takes recorded
// on it once for the whole program, an export location in a temporary folder and a fresh export manager per
// test.

#include "RecordingFixture.h"

#include "takes/ExportManager.h"
#include "takes/RecordTake.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace vela::test {

// A script in a folder of its own that appends its arguments to a file beside it, one run per line.
struct RecordingScript {
    RecordingScript()
        : path(dir.path() + QStringLiteral("/post-export.sh")),
          output(dir.path() + QStringLiteral("/runs.txt")) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(output).toUtf8());
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
    }
    QStringList runs() const {
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QUrl url() const { return QUrl::fromLocalFile(path); }

    QTemporaryDir dir;
    QString path;
    QString output;
};

class ExportFixture : public RecordingFixture {
public:
    ~ExportFixture() { exporter_.reset(); }

    // The rig on `subnet`, the export location set, and the recording manager taking bursts of `frames`.
    bool setUpRig(int subnet, int frames = 10) {
        const std::vector<testing_support::SimCamera> cameras{
            {.serial = 61000101, .width = 320, .height = 240, .frameRate = 30},
            {.serial = 61000102, .width = 320, .height = 240, .frameRate = 30}};
        if (!exportRoot_.isValid() || !setUp(cameras, subnet)) {
            return false;
        }
        records_->setExportPath(exportRoot_.path());
        manager_->setRecordingMode(RecordingManager::MultiFrameRecording);
        manager_->setMultiFrameCount(static_cast<uint>(frames));
        return true;
    }

    // A take recorded whole into `project` (the fixture's own when none), or none.
    RecordTake* recordTake(const QString& name, RecordProject* project = nullptr) {
        RecordProject* into = project != nullptr ? project : project_;
        RecordCapture* capture = into->userAddNewTake(name);
        if (capture == nullptr || !manager_->startRecording(capture) ||
            !QTest::qWaitFor([&] { return manager_->recordingState() == RecordingManager::StoppedRecording; },
                             20000) ||
            capture->minFrameCount() <= 0) {
            return nullptr;
        }
        for (RecordTake* take : into->takes()) {
            if (take->capture() == capture) {
                return take;
            }
        }
        return nullptr;
    }

    ExportManager* makeExporter() {
        exporter_ = std::make_unique<ExportManager>(context_, list_.get());
        return exporter_.get();
    }

    // Waits until the manager has no current export.
    bool waitIdle(int timeoutMs = 20000) {
        return QTest::qWaitFor([&] { return exporter_->currentExport() == nullptr; }, timeoutMs);
    }

    QTemporaryDir exportRoot_;
    std::unique_ptr<ExportManager> exporter_;
};

} // namespace vela::test
