#include "app/CLumoraBackEnd.h"

namespace vela {

CLumoraBackEnd::CLumoraBackEnd(QObject* parent) : QObject(parent) {}

QString CLumoraBackEnd::applicationVersion() const {
    return QStringLiteral(LUMORA_APPLICATION_VERSION);
}

bool CLumoraBackEnd::saveSystemInfo() {
    return false;
}

} // namespace vela
