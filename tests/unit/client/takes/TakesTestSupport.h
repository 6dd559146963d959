#pragma once
// What the capture and take tests share: a project stand-in with the slots a capture reports to and the
// export path chain (root, project), camera-data entries made from their values, and server objects at
// given loopback addresses that reach no network.

#include "takes/ExportPath.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include "../servers/ServerTestSupport.h"

#include "tessel/TextField.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

namespace vela::test {

class ProjectStandIn : public QObject {
    Q_OBJECT
public:
    ProjectStandIn(const QString& exportLocation, const QString& projectName)
        : root(exportLocation), path(&root, projectName) {}

    RootExportPath root;
    SubExportPath path;
    int saves = 0;
    QList<RecordCapture*> removals;

public slots:
    void saveRequest() { ++saves; }
    void removeRequest(vela::RecordCapture* capture) { removals.append(capture); }
};

inline RecordCameraData::Fields cameraFields(const QString& serial, const QString& server, int totalFrames,
                                             bool success = true, const QString& displayName = {}) {
    RecordCameraData::Fields fields;
    fields.cameraSerialNumber = serial;
    fields.cameraDisplayName = displayName;
    fields.serverAddress = server;
    fields.serverPort = 1; // serverAt's: a camera's data is matched to its server by address and port
    fields.recordPath = QStringLiteral("/data/rec/") + serial;
    fields.recordingFileExtension = QStringLiteral("raw");
    fields.totalFrames = totalFrames;
    fields.frameRate = 50;
    fields.success = success;
    return fields;
}

// A capture holding the given entries, as a project file would give it.
inline RecordCapture* captureWith(const ApplicationContext& context, ProjectStandIn& project,
                                  const QString& alias, int kind,
                                  const QList<RecordCameraData::Fields>& entries) {
    auto* capture = new RecordCapture(context, alias, kind, &project.path, &project);
    QJsonArray array;
    for (const auto& fields : entries) {
        array.append(RecordCameraData(context, fields, nullptr).toJson());
    }
    QJsonObject object = capture->toJson();
    object.insert("recordCameraData", array);
    capture->readJson(object);
    return capture;
}

inline QString destinationOf(const ExportJobEntry& entry) {
    return QString::fromStdString(tessel::readText(entry.paths.destination));
}

inline std::unique_ptr<Server> serverAt(const ModelContext& model, const char* address) {
    return std::make_unique<Server>(model.context(), QHostAddress(QString::fromLatin1(address)), 1, QString(),
                                    QString());
}

} // namespace vela::test
