#pragma once

#include <QString>
#include <QtQml>

namespace vela {

// QML module of the client's types ("import LumoraPro 1.0").
inline constexpr const char* kQmlModuleUri = "LumoraPro";
inline constexpr int kQmlModuleMajor = 1;
inline constexpr int kQmlModuleMinor = 0;

// Each registers its types once per process (later calls do nothing) and returns true. Both run before
// any object that uses the types exists.
bool registerQmlTypes();
bool registerMetaTypes();

// Registers T under `qmlName` as a type QML may name (enums, properties, methods) but not create.
template <typename T> void registerUncreatableQmlType(const char* qmlName) {
    qmlRegisterUncreatableType<T>(
        kQmlModuleUri, kQmlModuleMajor, kQmlModuleMinor, qmlName,
        QStringLiteral("Can't create %1 from qml directly").arg(QLatin1String(qmlName)));
}

} // namespace vela
