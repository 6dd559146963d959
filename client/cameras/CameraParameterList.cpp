/*
 * Holds one camera's parameter objects behind a list model. The objects are rebuilt whole from
 * each full list the server sends and patched in place by later answers. replaceParameters makes
 * the objects and pins them by name. The lookups and updates find a parameter by name, and the
 * first match wins. namesToPoll combines the pin flags with the auto-mode table below to say what
 * the next poll must read.
 */
#include "cameras/CameraParameterList.h"

#include "cameras/CameraParameters.h"

#include "platform/graph/ObjectListModel.h"

#include <QSet>

#include <algorithm>

namespace vela {

namespace {

// Values an auto mode drives: polled while their mode is on, never otherwise, pinned or not.
const QStringList kAutoDriven = {QStringLiteral("Exposure"),         QStringLiteral("Gain"),
                                 QStringLiteral("WB_B_GAIN_Value"),  QStringLiteral("WB_R_GAIN_Value"),
                                 QStringLiteral("WB_GR_GAIN_Value"), QStringLiteral("WB_GB_GAIN_Value")};

// An auto-mode switch, by parameter name, and the values it drives while its boolean value is
// nonzero.
struct AutoMode {
    const char* mode;
    QStringList driven;
};

// Read by namesToPoll: a mode that is on adds its driven names even when they are not pinned.
const AutoMode kAutoModes[] = {
    {"AutoExposure", {QStringLiteral("Exposure")}},
    {"AutoGain", {QStringLiteral("Gain")}},
    {"WB_Enable",
     {QStringLiteral("WB_B_GAIN_Value"), QStringLiteral("WB_R_GAIN_Value"),
      QStringLiteral("WB_GR_GAIN_Value"), QStringLiteral("WB_GB_GAIN_Value")}},
};

} // namespace

CameraParameterList::CameraParameterList(QObject* parent) : QObject(parent) {}

QAbstractItemModel* CameraParameterList::parameterListModel() {
    return parameters_.model();
}

// In list order, converted to std::string.
std::vector<std::string> CameraParameterList::getSelectedParameterNames() const {
    std::vector<std::string> names;
    for (const CQmlCameraParameter* parameter : parameters_) {
        if (parameter->selected()) {
            names.push_back(parameter->name().toStdString());
        }
    }
    return names;
}

void CameraParameterList::replaceParameters(const QList<tessel::CAMERA_PARAMETER>& records,
                                            const std::vector<std::string>& pinnedNames) {
    // The old pointers are copied before clear so they can still be queued for deletion after the
    // new list is announced.
    const QList<CQmlCameraParameter*> old(parameters_.begin(), parameters_.end());
    parameters_.clear();
    for (const tessel::CAMERA_PARAMETER& record : records) {
        auto* parameter = new CQmlCameraParameter(record, this);
        const std::string name = parameter->name().toStdString();
        // Pinning is by exact name; a pinned name the camera no longer lists is ignored.
        if (std::find(pinnedNames.begin(), pinnedNames.end(), name) != pinnedNames.end()) {
            parameter->setSelected(true);
        }
        parameters_.append(parameter);
    }
    // Emitted before the old objects are queued for deletion, so views can move to the new objects
    // while the old ones still exist.
    emit parameterListChagned();
    for (CQmlCameraParameter* parameter : old) {
        parameter->deleteLater();
    }
}

// Linear search; with duplicate names the first one wins.
CQmlCameraParameter* CameraParameterList::find(const QString& name) const {
    const auto it =
        std::find_if(parameters_.begin(), parameters_.end(),
                     [&name](const CQmlCameraParameter* parameter) { return parameter->name() == name; });
    return it != parameters_.end() ? *it : nullptr;
}

std::optional<tessel::CAMERA_PARAMETER> CameraParameterList::findParameter(const QString& name) const {
    if (const CQmlCameraParameter* parameter = find(name)) {
        return parameter->record();
    }
    return std::nullopt;
}

bool CameraParameterList::updateParameter(const tessel::CAMERA_PARAMETER& record) {
    CQmlCameraParameter* parameter = find(parameterName(record));
    if (parameter == nullptr) {
        return false;
    }
    parameter->updateRecord(record);
    return true;
}

bool CameraParameterList::updateParameters(const QList<tessel::CAMERA_PARAMETER>& records) {
    bool allFound = true;
    for (const tessel::CAMERA_PARAMETER& record : records) {
        // The call comes first so that a missing name cannot short-circuit it: later records are
        // still applied.
        allFound = updateParameter(record) && allFound;
    }
    return allFound;
}

QStringList CameraParameterList::namesToPoll() const {
    QSet<QString> names;
    for (const CQmlCameraParameter* parameter : parameters_) {
        // Cachable values, values under edit focus and commands are skipped even when pinned;
        // auto-driven values are left to the loop below.
        if (parameter->selected() && !parameter->record().isCachable && !parameter->focusActive() &&
            parameter->dataType() != CQmlCameraParameter::ParamTypeCommand &&
            !kAutoDriven.contains(parameter->name())) {
            names.insert(parameter->name());
        }
    }
    for (const AutoMode& autoMode : kAutoModes) {
        const CQmlCameraParameter* mode = find(QString::fromLatin1(autoMode.mode));
        // For example, AutoGain on adds Gain whether or not Gain is pinned, and with AutoGain off
        // Gain is not polled even if pinned.
        if (mode != nullptr && mode->boolValue() != 0) {
            for (const QString& driven : autoMode.driven) {
                names.insert(driven);
            }
        }
    }
    return names.values();
}

} // namespace vela
