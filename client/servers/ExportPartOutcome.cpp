/*
 * Tallies one server's export part from the errors it reports. start() clears the previous part
 * and maps each entry's source folder to a camera name. add() then sorts each error into either a
 * missing frame for a camera or a failure. failed(), failureReason() and missingFrames() read the
 * totals.
 */
#include "servers/ExportPartOutcome.h"

#include "tessel/ExportErrors.h"
#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QStringList>

namespace vela {

void ExportPartOutcome::start(const std::vector<tessel::ExportJob>& jobs) {
    *this = ExportPartOutcome{};
    for (const tessel::ExportJob& job : jobs) {
        // Formats up to EXPORT_JPEG in enum order count as frame by frame; each job overwrites the
        // flag, and startExport() puts the same format in every job.
        framesExported_ = job.format <= EXPORT_JPEG;
        for (const ExportJobEntry& entry : job.entries) {
            std::string folder = tessel::readText(entry.paths.source);
            // Trailing slashes are cut so that exactly one is appended below: "/rec/cam1//"
            // becomes "/rec/cam1/". An empty or all-slash source becomes "/", which cameraOf()
            // never matches.
            while (!folder.empty() && folder.back() == '/') {
                folder.pop_back();
            }
            const QString destination = QString::fromStdString(tessel::readText(entry.paths.destination));
            // The camera name is the destination's last non-empty section, so "exports/21000101/"
            // gives "21000101".
            entries_.push_back(
                {folder + '/', destination.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty)});
        }
    }
}

const QString* ExportPartOutcome::cameraOf(const std::string& source) const {
    for (const Entry& entry : entries_) {
        // The size test rejects a bare "/" entry. Requiring a longer source means "/rec/cam1/"
        // itself matches nothing, and the trailing slash keeps "/rec/cam10/f.jpeg" out of
        // "/rec/cam1/". The first matching entry wins.
        if (entry.sourceFolder.size() > 1 && source.size() > entry.sourceFolder.size() &&
            source.starts_with(entry.sourceFolder)) {
            return &entry.camera;
        }
    }
    return nullptr;
}

void ExportPartOutcome::add(const tessel::ExportError& error) {
    const bool missing = error.error == tessel::NOT_EXIST && framesExported_;
    // An error with a count of unlisted files names no single file, so missing ones go under the
    // empty camera name.
    if (const auto count = tessel::unlistedExportFailureCount(error)) {
        if (missing) {
            missing_[QString()] += *count;
        } else {
            addFailures(*count, error);
        }
        return;
    }
    // A missing recording folder is reported against the folder itself; only a file below it is one frame.
    const QString* camera = missing ? cameraOf(tessel::readText(error.source)) : nullptr;
    // A missing path below no known folder, or the folder itself, counts as a failure.
    if (camera != nullptr) {
        ++missing_[*camera];
    } else {
        addFailures(1, error);
    }
}

void ExportPartOutcome::addFailures(quint64 count, const tessel::ExportError& error) {
    // Only the first failure's text is kept, naming the destination when the error has one and the
    // source otherwise.
    if (failures_ == 0) {
        const std::string destination = tessel::readText(error.destination);
        const std::string file = destination.empty() ? tessel::readText(error.source) : destination;
        firstFailure_ = QString::fromStdString(tessel::errorName(error.error));
        if (!file.empty()) {
            firstFailure_ += QStringLiteral(" for %1").arg(QString::fromStdString(file));
        }
    }
    failures_ += count;
}

void ExportPartOutcome::giveUp(const QString& why) {
    if (givenUp_.isEmpty()) {
        givenUp_ = why;
    }
}

QString ExportPartOutcome::failureReason() const {
    QStringList reasons;
    if (!givenUp_.isEmpty()) {
        reasons << givenUp_;
    }
    if (failures_ > 0) {
        reasons
            << (failures_ == 1
                    ? QStringLiteral("1 export failure, %1").arg(firstFailure_)
                    : QStringLiteral("%1 export failures, the first %2").arg(failures_).arg(firstFailure_));
    }
    // With both set this gives "the server was lost; 3 export failures, the first ..."; with
    // neither it gives an empty string.
    return reasons.join(QStringLiteral("; "));
}

QString ExportPartOutcome::describe(const QMap<QString, quint64>& missing) {
    QStringList parts;
    // QMap iterates in key order, so the empty key would come first; it is skipped here and
    // appended last, e.g. {"":300, "21000101":10} gives "10 frames of 21000101, 300 further
    // frames".
    for (auto it = missing.cbegin(); it != missing.cend(); ++it) {
        const QString frames =
            it.value() == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(it.value());
        if (!it.key().isEmpty()) {
            parts << QStringLiteral("%1 of %2").arg(frames, it.key());
        }
    }
    // The frames no camera was named for come last.
    if (const quint64 unnamed = missing.value(QString()); unnamed > 0) {
        parts << (unnamed == 1 ? QStringLiteral("1 further frame")
                               : QStringLiteral("%1 further frames").arg(unnamed));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace vela
