#include "cameras/FocusTool.h"

namespace vela {

FocusTool::FocusTool(QObject* parent) : QObject(parent) {}

void FocusTool::newImages(QString, QVector<QImage>) {}

} // namespace vela
