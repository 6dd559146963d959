#pragma once
// One display group: a named, ordered set of cameras of any servers that the live view shows together, with
// the thumbnail decimation factor the group's cameras stream at. The cameras are referenced, never owned: a
// camera that leaves the system is taken out of every group by the group list, and one destroyed without
// that is dropped here on its own. Lives on the GUI thread; a child of its DisplayGroupList.

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace vela {

class Camera;

class DisplayGroup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString groupName READ groupName NOTIFY groupNameChanged)
    Q_PROPERTY(QAbstractItemModel* cameras READ camerasModel CONSTANT)
    Q_PROPERTY(int thumbnailDecimationFactor READ thumbnailDecimationFactor WRITE setThumbnailDecimationFactor
                   NOTIFY thumbnailDecimationFactorChanged)

public:
    // The factor is an exponent: each step halves a thumbnail's width and height.
    static constexpr int kMinDecimationFactor = 0; // "Full"
    static constexpr int kMaxDecimationFactor = 4; // "1/256"
    static constexpr int kDefaultDecimationFactor = 2;

    DisplayGroup(const QString& name, QObject* parent);

    QString groupName() const { return groupName_; }
    // Emits groupNameChanged only when the name differs.
    void setGroupName(const QString& name);
    int thumbnailDecimationFactor() const { return thumbnailDecimationFactor_; }
    // Emits on every accepted write, also of the current value, so that every bound camera takes it again.
    // A factor outside kMinDecimationFactor..kMaxDecimationFactor is refused and changes nothing.
    void setThumbnailDecimationFactor(int factor);

    // The list model of the cameras (each row's item is the camera); owned by the group, never by QML.
    QAbstractItemModel* camerasModel();
    const platform::graph::ObjectList<Camera>& cameraList() const { return cameras_; }
    bool contains(const Camera* camera) const { return cameras_.contains(camera); }

    // Appends the camera when the group does not hold it yet; a null camera is ignored.
    void addCamera(Camera* camera);
    void addCameras(const std::vector<Camera*>& cameras);
    // Announced to the views as a layout change.
    void removeCamera(Camera* camera);
    // The cameras' 8-digit serial numbers in group order.
    QStringList serialNumbers() const;
    // {"name", "serialNumbers", "thumbnailDecimationFactor"}.
    QJsonObject toJson() const;

    Q_INVOKABLE void userRestartAllCameras();
    Q_INVOKABLE void userCloseAllCameras();
    Q_INVOKABLE void userOpenAllCameras();

public slots:
    // Moves the camera at `from` to position `to` of the list without it; indices outside the list, or
    // equal ones, change nothing.
    void move(int from, int to);

signals:
    void groupNameChanged();
    void thumbnailDecimationFactorChanged();

private:
    // The cameras as they are now: the actions below may change the list while they run.
    std::vector<Camera*> snapshot() const;

    QString groupName_;
    platform::graph::ObjectList<Camera> cameras_;
    int thumbnailDecimationFactor_ = kDefaultDecimationFactor;
};

} // namespace vela
