/*
 * Implements the checks declared in the header: each name is scanned one character at a time, and
 * the first refused name of a list becomes one log message. The script is started detached with
 * the whole system environment, and only whether it started is logged, not how it ends.
 */
#include "takes/ExportNames.h"

#include "files/DetachedProcess.h"
#include "log/QtFormat.h"

#include <QProcessEnvironment>

#include <fmt/format.h>

namespace vela {

namespace {

constexpr int kPathFieldBytes = 256;

} // namespace

std::optional<QString> unsafeFolderNameReason(const QString& name) {
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        return QStringLiteral("\".\" and \"..\" are not folder names");
    }
    // The scan stops at the first offending character, so a name holding both a separator and a
    // control character reports whichever comes first.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            return QStringLiteral("it holds a path separator");
        }
        // Other_Control is Unicode's control category (such as tab, newline and NUL); format and
        // other invisible characters are not refused here.
        if (c.category() == QChar::Other_Control) {
            return QStringLiteral("it holds a control character");
        }
    }
    return std::nullopt;
}

std::optional<QString> refusedFolderName(const QStringList& names) {
    for (const QString& name : names) {
        if (const auto reason = unsafeFolderNameReason(name)) {
            return QString::fromStdString(
                fmt::format("Export refused: the name \"{}\" cannot be a folder name, {}", name, *reason));
        }
    }
    return std::nullopt;
}

bool fitsPathField(const QString& path) {
    // Measured in UTF-8 bytes, not characters: a name of 200 two-byte letters is 400 bytes and
    // does not fit.
    return path.toUtf8().size() < kPathFieldBytes;
}

void startPostExportScript(const QString& script, const QStringList& arguments,
                           const std::function<void(LogLevel, const std::string&)>& log) {
    if (startDetachedProcess(script, arguments, QProcessEnvironment::systemEnvironment().toStringList(),
                             DetachedOutput::Inherit)) {
        log(LogLevel::Info, fmt::format("Executing {} with arguments {}", script, arguments.join(' ')));
    } else {
        log(LogLevel::Error, fmt::format("Problem executing {}", script));
    }
}

} // namespace vela
