/*
 * Thin wrappers over unsafeFolderNameReason: a name is safe exactly when that check gives no
 * reason.
 */
#include "takes/FolderNameRule.h"

#include "takes/ExportNames.h"

namespace vela {

QString FolderNameRule::hint() {
    return QStringLiteral("A name may not hold / \\ . .. or control characters");
}

bool FolderNameRule::isSafeName(const QString& name) {
    return !unsafeFolderNameReason(name).has_value();
}

} // namespace vela
