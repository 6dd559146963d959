/*
 * Exposes one copy of a camera parameter record to QML through typed getters and setters. Each
 * value setter compares against the current view first and emits paramValueChanged only when the
 * stored value changes. The three view flags sit beside the record and signal their own changes.
 */
#include "cameras/CQmlCameraParameter.h"

#include "cameras/CameraParameters.h"

#include "tessel/TextField.h"

#include <cstring>

namespace vela {

namespace {

// Decodes a fixed-size text field of the record through tessel::readText as local 8-bit text, the
// encoding setEnumValue writes with.
template <std::size_t N> QString fieldText(const char (&field)[N]) {
    return QString::fromLocal8Bit(tessel::readText(field).c_str());
}

} // namespace

CQmlCameraParameter::CQmlCameraParameter(const tessel::CAMERA_PARAMETER& record, QObject* parent)
    : QObject(parent), record_(record) {}

void CQmlCameraParameter::updateRecord(const tessel::CAMERA_PARAMETER& record) {
    record_ = record;
    emit paramValueChanged();
}

QString CQmlCameraParameter::name() const {
    return parameterName(record_);
}

QString CQmlCameraParameter::displayName() const {
    return fieldText(record_.displayName);
}

QString CQmlCameraParameter::category() const {
    return fieldText(record_.category);
}

uint CQmlCameraParameter::uint32Value() const {
    return parameterValueAs<uint32_t>(record_);
}

// Writing the value already held does nothing, so a QML binding that echoes the value back raises
// no signal.
void CQmlCameraParameter::setUint32Value(uint value) {
    if (value == uint32Value()) {
        return;
    }
    setParameterValue<uint32_t>(record_, value);
    emit paramValueChanged();
}

int CQmlCameraParameter::int32Value() const {
    return parameterValueAs<int32_t>(record_);
}

void CQmlCameraParameter::setInt32Value(int value) {
    if (value == int32Value()) {
        return;
    }
    setParameterValue<int32_t>(record_, value);
    emit paramValueChanged();
}

uint CQmlCameraParameter::boolValue() const {
    return record_.value[0] != 0 ? 1U : 0U;
}

// Non-zero writes collapse to true: with 1 already stored, setBoolValue(5) finds true equal to the
// view and returns without signalling.
void CQmlCameraParameter::setBoolValue(uint value) {
    const bool stored = value != 0;
    if (stored == (boolValue() != 0)) {
        return;
    }
    record_.value[0] = stored ? 1 : 0;
    emit paramValueChanged();
}

QString CQmlCameraParameter::enumValue() const {
    return parameterText(record_);
}

void CQmlCameraParameter::setEnumValue(const QString& value) {
    if (value == enumValue()) {
        return;
    }
    GeneralUtility::CopyStringToCharArray(value.toLocal8Bit().toStdString(), record_.value);
    emit paramValueChanged();
}

QString CQmlCameraParameter::enumRange() const {
    return fieldText(record_.enumRange);
}

// These flags live only in this object: updateRecord keeps them, and a write of the current value
// is silent.
void CQmlCameraParameter::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        emit selectedChanged();
    }
}

void CQmlCameraParameter::setFocusActive(bool active) {
    if (focusActive_ != active) {
        focusActive_ = active;
        emit focusActiveChanged();
    }
}

void CQmlCameraParameter::setEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        emit enabledChanged();
    }
}

} // namespace vela
