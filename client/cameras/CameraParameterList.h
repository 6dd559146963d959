#pragma once
// All GenICam parameters of one camera as QML objects, in the order the server listed them: which of them the
// operator pinned, which values the camera's poll must read again, and the answers applied to them. Lives on
// the GUI thread; a child of its camera.

#include "cameras/CQmlCameraParameter.h"

#include "platform/graph/ObjectList.h"
#include "tessel/CameraRecords.h"

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace vela {

class CameraParameterList : public QObject {
    Q_OBJECT
    // The parameters as a list model (row item "itemData", `length`, `at(i)`). The model stays the same
    // object for the list's life; the notification says the parameters were replaced as a whole.
    Q_PROPERTY(QAbstractItemModel* parameterList READ parameterListModel NOTIFY parameterListChagned)

public:
    explicit CameraParameterList(QObject* parent = nullptr);

    // The list holds pointers to the parameters, which are children of this object (see replaceParameters).
    const platform::graph::ObjectList<CQmlCameraParameter>& parameters() const { return parameters_; }
    // Made and owned by the parameter list, never by QML.
    QAbstractItemModel* parameterListModel();
    Q_INVOKABLE std::vector<std::string> getSelectedParameterNames() const;

    // New objects for the records (children of this list), pinned when their name is among `pinnedNames`.
    // The old objects are deleted from the event loop, so QML bindings to them stay valid until then.
    void replaceParameters(const QList<tessel::CAMERA_PARAMETER>& records,
                           const std::vector<std::string>& pinnedNames);
    // A copy of the record of the first parameter with this name.
    std::optional<tessel::CAMERA_PARAMETER> findParameter(const QString& name) const;
    // updateRecord on the first parameter of the record's name; false when there is none.
    bool updateParameter(const tessel::CAMERA_PARAMETER& record);
    // Every record in order; true only when every name was found (the others are still applied).
    bool updateParameters(const QList<tessel::CAMERA_PARAMETER>& records);
    // The pinned values that may change on their own, and the values an auto mode that is on drives.
    // Without duplicates, in no defined order.
    QStringList namesToPoll() const;

signals:
    void parameterListChagned();

private:
    CQmlCameraParameter* find(const QString& name) const;

    platform::graph::ObjectList<CQmlCameraParameter> parameters_; // children
};

} // namespace vela
