#pragma once
// The ordered display groups of the whole system. Through the operations the views use, a camera is in at
// most one group: moving it to a group takes it out of every group first. The server list owns the one list
// of the application. Lives on the GUI thread; the groups are its children.
//
// Removing the last group, or handing cameras to the first group of an empty list, makes the group "default"
// (for the removed group's cameras), so a camera never drops out of every view through these operations.

#include "cameras/DisplayGroup.h"

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace vela {

class Camera;

class DisplayGroupList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* groups READ groupsModel CONSTANT)

public:
    static constexpr const char* kDefaultGroupName = "default";
    static constexpr const char* kCopySuffix = "_cpy";

    explicit DisplayGroupList(QObject* parent = nullptr);

    QAbstractItemModel* groupsModel();
    const platform::graph::ObjectList<DisplayGroup>& groupList() const { return groups_; }

    Q_INVOKABLE bool isGroupNameInList(QString name) const;
    // A new group at the end; a name some group has already gets "_cpy" once (not checked again).
    Q_INVOKABLE vela::DisplayGroup* addNewGroup(QString newGroupName);
    // The first group holding the camera; null when none does.
    Q_INVOKABLE vela::DisplayGroup* getGroupForCamera(vela::Camera* camera) const;
    // Takes the group out, hands its cameras to the group that is then first and deletes it later.
    Q_INVOKABLE void removeGroup(vela::DisplayGroup* group);
    // The camera leaves every group, then joins the end of `group`.
    Q_INVOKABLE void addToGroup(vela::DisplayGroup* group, vela::Camera* camera);
    // An empty name changes nothing; another group's name gets "_cpy" once.
    Q_INVOKABLE void renameGroup(vela::DisplayGroup* group, QString newName);

    QJsonArray toJson() const;
    void addToFirstGroup(const std::vector<Camera*>& cameras);
    // Every group's serial numbers, group by group in list order.
    QStringList allSerialNumbers() const;
    void removeFromAllGroups(Camera* camera);
    // Removes every group (each deleted later).
    void clear();

public slots:
    void removeListFromAll(std::vector<vela::Camera*> cameras);

private:
    bool holds(const DisplayGroup* group) const { return group != nullptr && groups_.contains(group); }
    // `name` with "_cpy" appended when a group other than `except` bears it.
    QString uniqueName(const QString& name, const DisplayGroup* except) const;
    DisplayGroup* firstOrDefaultGroup();

    platform::graph::ObjectList<DisplayGroup> groups_;
};

} // namespace vela
