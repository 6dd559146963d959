#include "cameras/Lut.h"

namespace vela {

Lut::Lut(const ApplicationContext& context, QObject* parent) : QObject(parent), context_(context) {}

} // namespace vela
