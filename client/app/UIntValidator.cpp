/*
 * Checks text typed into a QML field as an unsigned 32-bit decimal number against the range
 * bottom_ to top_. Each setter emits its own property signal and QValidator's changed(), so bound
 * fields validate again.
 */
#include "app/UIntValidator.h"

#include <algorithm>

UIntValidator::UIntValidator(QObject* parent) : QValidator(parent) {}

void UIntValidator::setBottom(uint bottom) {
    // An unchanged value emits nothing, so bindings that write the same value back do not cause
    // repeated signals.
    if (bottom == bottom_) {
        return;
    }
    bottom_ = bottom;
    emit bottomChanged(bottom_);
    emit changed();
}

void UIntValidator::setTop(uint top) {
    if (top == top_) {
        return;
    }
    top_ = top;
    emit topChanged(top_);
    emit changed();
}

QValidator::State UIntValidator::validate(QString& input, int& /*pos*/) const {
    if (input.isEmpty()) {
        return Intermediate;
    }
    // Decimal digits only: no sign, no blanks, nothing a locale would add.
    const bool digitsOnly =
        std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly) {
        return Invalid;
    }
    bool ok = false;
    const qulonglong value = input.toULongLong(&ok, 10);
    // A value above UINT32_MAX stays Invalid because typing more digits only makes it larger;
    // toULongLong also fails past 64 bits.
    if (!ok || value > UINT32_MAX) {
        return Invalid;
    }
    // When bottom_ is above top_, every number lands here and nothing is Acceptable.
    if (value < bottom_ || value > top_) {
        return Intermediate;
    }
    return Acceptable;
}
