#pragma once

#include "settings/AppConfigManager.h"

#include <QObject>
#include <QString>

namespace vela {

// Root of the client's model, published to QML as `lumoraBackEnd`. For now it holds the application settings
// and log (`config`) and what start-up and the close protocol ask of it: the system counts as initialised
// and saving is refused, so that no build can write over an operator's system configuration before the
// configuration code exists.
class CLumoraBackEnd : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationVersion READ applicationVersion CONSTANT)
    Q_PROPERTY(vela::AppConfigManager* config READ config NOTIFY appConfigManagerChanged)

public:
    explicit CLumoraBackEnd(QObject* parent = nullptr);

    QString applicationVersion() const;
    // Owned as a child; created first, so it is the last child deleted and its settings file is written
    // after everything else has gone.
    AppConfigManager* config() const { return config_; }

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
    // The settings object never changes; nothing emits this.
    void appConfigManagerChanged();

private:
    AppConfigManager* config_;
    bool systemInitialised_ = true;
};

} // namespace vela
