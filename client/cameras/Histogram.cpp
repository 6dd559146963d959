#include "cameras/Histogram.h"

namespace vela {

Histogram::Histogram(QObject* parent) : QObject(parent) {}

void Histogram::newImage(QImage) {}

} // namespace vela
