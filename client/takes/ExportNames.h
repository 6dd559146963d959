#pragma once
// Checks on the operator's names before they become folders of an export, and the post-export script start
// shared by captures and takes.

#include "log/LogLevel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace vela {

// Why `name` cannot be one folder of an export path, or nothing when it can. An empty name is allowed (it
// adds no folder); separators, "." and ".." and control characters are refused, since they would move the
// export out of its folder.
std::optional<QString> unsafeFolderNameReason(const QString& name);

// The first of `names` that is refused, with its reason, as one log message; nothing when all are safe.
std::optional<QString> refusedFolderName(const QStringList& names);

// A path text of an export record fits its 256-byte field (255 bytes of UTF-8 and the terminator).
bool fitsPathField(const QString& path);

// Starts `script` detached with `arguments` as separate arguments (no shell sees them) and logs the start
// ("Executing ...") or the failure ("Problem executing ...") through `log`.
void startPostExportScript(const QString& script, const QStringList& arguments,
                           const std::function<void(LogLevel, const std::string&)>& log);

} // namespace vela
