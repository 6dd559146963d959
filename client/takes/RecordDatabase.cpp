#include "takes/RecordDatabase.h"

namespace vela {

RecordDatabase::RecordDatabase(const ApplicationContext& context, QObject* parent)
    : QObject(parent), context_(context) {}

} // namespace vela
