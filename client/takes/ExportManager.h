#pragma once

#include <QObject>

namespace vela {

struct ApplicationContext;
class ServerList;

// Exports recorded captures and takes through the servers.
class ExportManager : public QObject {
    Q_OBJECT

public:
    // `context` and `serverList` are borrowed and outlive the manager.
    ExportManager(const ApplicationContext& context, ServerList* serverList, QObject* parent = nullptr);

private:
    const ApplicationContext& context_;
    ServerList* serverList_;
};

} // namespace vela
