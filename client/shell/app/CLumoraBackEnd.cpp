#include "app/CLumoraBackEnd.h"

namespace vela {

// The settings come first: they open the log file every later object writes to.
CLumoraBackEnd::CLumoraBackEnd(QObject* parent) : QObject(parent), config_(new AppConfigManager(this)) {}

QString CLumoraBackEnd::applicationVersion() const {
    return QStringLiteral(LUMORA_APPLICATION_VERSION);
}

bool CLumoraBackEnd::saveSystemInfo() {
    return false;
}

} // namespace vela
