#pragma once
// One plug-in a capture server reported. Lives on the GUI thread; a child of its server.

#include "tessel/SystemRecords.h"

#include <QObject>
#include <QString>

namespace vela {

class Plugin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    Plugin(const tessel::PluginInfo& info, QObject* parent = nullptr);

    QString name() const { return name_; }

private:
    QString name_;
};

} // namespace vela
