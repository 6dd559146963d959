#pragma once

#include <QValidator>

#include <cstdint>

// QML input validator for unsigned 32-bit values in [bottom, top]. Numbers out of range are Intermediate,
// not Invalid, so the user can keep typing; only a value inside the range is Acceptable.
class UIntValidator : public QValidator {
    Q_OBJECT
    Q_PROPERTY(uint bottom READ bottom WRITE setBottom NOTIFY bottomChanged)
    Q_PROPERTY(uint top READ top WRITE setTop NOTIFY topChanged)

public:
    explicit UIntValidator(QObject* parent = nullptr);

    uint bottom() const { return bottom_; }
    uint top() const { return top_; }
    void setBottom(uint bottom);
    void setTop(uint top);

    State validate(QString& input, int& pos) const override;

signals:
    void bottomChanged(uint bottom);
    void topChanged(uint top);

private:
    uint bottom_ = 0;
    uint top_ = UINT32_MAX;
};
