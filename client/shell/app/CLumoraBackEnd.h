#pragma once

#include <QObject>
#include <QString>

namespace vela {

// Root of the client's model, published to QML as `lumoraBackEnd`. For now it holds only what start-up and
// the close protocol ask of it: the system counts as initialised and saving is refused, so that no build
// can write over an operator's system configuration before the configuration code exists.
class CLumoraBackEnd : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationVersion READ applicationVersion CONSTANT)

public:
    explicit CLumoraBackEnd(QObject* parent = nullptr);

    QString applicationVersion() const;

    // Whether the system configuration was loaded; while true, closing the window asks first.
    bool isSystemInitialised() const { return systemInitialised_; }

    // Writes nothing and answers false.
    Q_INVOKABLE bool saveSystemInfo();
    Q_INVOKABLE bool isPipelineAvailable() const { return false; }
    Q_INVOKABLE bool isReconAvailable() const { return false; }
    // The data role under which the graph toolkit's list models give a row's object.
    Q_INVOKABLE int getQcmItemDataRoleEnum() const { return Qt::UserRole + 1; }

signals:
    void applicationCloseRequest(QString applicationCloseMessage);

private:
    bool systemInitialised_ = true;
};

} // namespace vela
