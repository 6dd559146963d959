#include "platform/graph/GraphModule.h"

#include <QQmlEngine>
#include <QtQml>

#include <mutex>

namespace platform::graph {

void initialize([[maybe_unused]] QQmlEngine& engine) {
    // Type registrations are process-wide; a second engine (tests make several) only needs the import.
    static std::once_flag registered;
    std::call_once(registered, [] { qmlRegisterModule(kModuleUri, kModuleMajor, kModuleMinor); });
}

} // namespace platform::graph
