/*
 * Each sub-path computes every value on each call by asking its parent and appending its own
 * segment, so the chain is walked up to the root every time.
 */
#include "takes/ExportPath.h"

#include "files/ClientFiles.h"

namespace vela {

QString SubExportPath::absolutePath() const {
    return joinPaths({parent_->absolutePath(), segment_});
}

QString SubExportPath::rootPath() const {
    return parent_->rootPath();
}

QString SubExportPath::relativePath() const {
    return joinPaths({parent_->relativePath(), segment_});
}

QStringList SubExportPath::segments() const {
    return parent_->segments() << segment_;
}

} // namespace vela
