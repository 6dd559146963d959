#pragma once

#include <QObject>

namespace vela {

struct ApplicationContext;

// The projects, takes and captures the client knows of.
class RecordDatabase : public QObject {
    Q_OBJECT

public:
    // `context` is borrowed and outlives the database.
    RecordDatabase(const ApplicationContext& context, QObject* parent = nullptr);

private:
    const ApplicationContext& context_;
};

} // namespace vela
