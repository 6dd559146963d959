#pragma once
// One GenICam parameter of a camera for QML: a copy of the camera's record with typed views of its value and
// three flags of the views (pinned by the operator, being edited, editable). Writes change only this copy;
// the views hand the object to the camera to send it. Lives on the GUI thread; a child of the camera's
// parameter list, which replaces all its objects at once.

#include "tessel/CameraRecords.h"

#include <QObject>
#include <QString>

namespace vela {

class CQmlCameraParameter : public QObject {
    Q_OBJECT
    Q_PROPERTY(PARAM_DATA_TYPE dataType READ dataType CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(uint uint32Value READ uint32Value WRITE setUint32Value NOTIFY paramValueChanged)
    Q_PROPERTY(uint uint32Max READ uint32Max NOTIFY paramValueChanged)
    Q_PROPERTY(uint uint32Min READ uint32Min NOTIFY paramValueChanged)
    Q_PROPERTY(uint uint32Inc READ uint32Inc NOTIFY paramValueChanged)
    Q_PROPERTY(int int32Value READ int32Value WRITE setInt32Value NOTIFY paramValueChanged)
    Q_PROPERTY(int int32Max READ int32Max NOTIFY paramValueChanged)
    Q_PROPERTY(int int32Min READ int32Min NOTIFY paramValueChanged)
    Q_PROPERTY(int int32Inc READ int32Inc NOTIFY paramValueChanged)
    Q_PROPERTY(uint boolValue READ boolValue WRITE setBoolValue NOTIFY paramValueChanged)
    Q_PROPERTY(QString enumValue READ enumValue WRITE setEnumValue NOTIFY paramValueChanged)
    Q_PROPERTY(QString enumRange READ enumRange NOTIFY paramValueChanged)
    Q_PROPERTY(QString stringValue READ stringValue NOTIFY paramValueChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool focusActive READ focusActive WRITE setFocusActive NOTIFY focusActiveChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isWritable READ isWritable NOTIFY paramValueChanged)
    Q_PROPERTY(QString category READ category CONSTANT)

public:
    // The record's data types, as QML compares them.
    enum PARAM_DATA_TYPE {
        ParamTypeUnsupported = ::ParamTypeUnsupported,
        ParamTypeUInt32 = ::ParamTypeUInt32,
        ParamTypeInt32 = ::ParamTypeInt32,
        ParamTypeBoolean = ::ParamTypeBoolean,
        ParamTypeCommand = ::ParamTypeCommand,
        ParamTypeFloat = ::ParamTypeFloat,
        ParamTypeString = ::ParamTypeString,
        ParamTypeEnumeration = ::ParamTypeEnumeration,
        ParamTypeEnumEntry = ::ParamTypeEnumEntry,
        ParamTypeCategory = ::ParamTypeCategory,
    };
    Q_ENUM(PARAM_DATA_TYPE)

    // Which other cameras receive a change that one camera's view sends out.
    enum BROADCAST_TYPE {
        NO_BROADCAST = 0,
        ALL_BROADCAST = 1,
        GROUP_BROADCAST = 2,
    };
    Q_ENUM(BROADCAST_TYPE)

    explicit CQmlCameraParameter(const tessel::CAMERA_PARAMETER& record, QObject* parent = nullptr);

    const tessel::CAMERA_PARAMETER& record() const { return record_; }
    // Replaces the whole record; the flags stay. Always signals.
    void updateRecord(const tessel::CAMERA_PARAMETER& record);

    PARAM_DATA_TYPE dataType() const { return static_cast<PARAM_DATA_TYPE>(record_.dataType); }
    QString name() const;
    QString displayName() const;
    QString category() const;

    uint uint32Value() const;
    void setUint32Value(uint value);
    uint uint32Max() const { return record_.max; }
    uint uint32Min() const { return record_.min; }
    uint uint32Inc() const { return record_.inc; }
    int int32Value() const;
    void setInt32Value(int value);
    int int32Max() const { return static_cast<int>(record_.max); }
    int int32Min() const { return static_cast<int>(record_.min); }
    int int32Inc() const { return static_cast<int>(record_.inc); }
    // 0 or 1; any non-zero write stores true.
    uint boolValue() const;
    void setBoolValue(uint value);
    // The value text; a write keeps the first 63 bytes of its local 8-bit form.
    QString enumValue() const;
    void setEnumValue(const QString& value);
    QString enumRange() const;
    QString stringValue() const { return enumValue(); }

    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool focusActive() const { return focusActive_; }
    void setFocusActive(bool active);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isWritable() const { return record_.isWritable(); }

signals:
    void paramValueChanged();
    void selectedChanged();
    void focusActiveChanged();
    void enabledChanged();

private:
    tessel::CAMERA_PARAMETER record_;
    bool selected_ = false;
    bool focusActive_ = false;
    bool enabled_ = true;
};

} // namespace vela

Q_DECLARE_METATYPE(vela::CQmlCameraParameter*)
