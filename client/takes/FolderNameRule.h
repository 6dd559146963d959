#pragma once
// The views' face of the rule for names that become folders or files (take, capture, project, camera and
// export names), so the name fields and the records refuse the same names.

#include <QObject>
#include <QString>

namespace vela {

// One instance per QML engine (a singleton of the views). Stateless; any thread.
class FolderNameRule : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    using QObject::QObject;

    // The line shown under a field that holds a refused name.
    static QString hint();
    // True when `name` can be one folder name; an empty name is allowed (it adds no folder).
    Q_INVOKABLE static bool isSafeName(const QString& name);
};

} // namespace vela
