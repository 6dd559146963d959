#pragma once

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>
#include <QJsonObject>
#include <QObject>

#include <vector>

namespace vela {

struct ApplicationContext;
class Camera;
class Server;

// The system: the capture servers the operator added and their display groups. For now it holds no servers;
// it keeps the JSON object read from systemInfo.json and gives it back unchanged, so that saving never loses
// an operator's configuration before the servers can be read.
class ServerList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* servers READ servers CONSTANT)

public:
    // `context` is borrowed and outlives the list.
    ServerList(const ApplicationContext& context, QObject* parent = nullptr);

    QAbstractItemModel* servers();
    int serverCount() const { return servers_.size(); }
    // The servers in list order, for the managers that reach every server; the list owns them.
    const platform::graph::ObjectList<Server>& serverObjects() const { return servers_; }

    // The body of systemInfo.json.
    void fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    void applyLutToAllCameras(std::vector<uint> entries);
    void applyLutToCamera(vela::Camera* camera, std::vector<uint> entries);
    void showAutoAlgorithmRegions(bool show);

    Q_INVOKABLE void userResetAllCamerasErrors();

signals:
    void camerasRemovedFromSystem(std::vector<vela::Camera*> cams);

public slots:
    void resetAllThumbnails();

private:
    const ApplicationContext& context_;
    platform::graph::ObjectList<Server> servers_;
    QJsonObject systemInfo_;
};

} // namespace vela
