#pragma once
// What one server's part of an export came to, read from the errors the server reported. A source frame the
// recording does not have (a frame the take counted bad or never wrote) is exported as nothing and leaves
// every other file where the export location says: the part still succeeds, and the frame is counted for its
// camera. Any other error means exported files are not all where the location would say (a destination the
// server could not make or write, a recording folder or video that is gone, a refused destination, a frame
// file of the wrong size), as does a part given up because its server was lost: the part fails.

#include "tessel/Enums.h"
#include "tessel/Records.h"

#include <QMap>
#include <QString>

#include <string>
#include <vector>

namespace vela {

class ExportPartOutcome {
public:
    // A new part of `jobs`, as sent with their format set.
    void start(const std::vector<tessel::ExportJob>& jobs);
    // Counts one error the server reported for the part.
    void add(const tessel::ExportError& error);
    // The part ended without its server's word: `why` becomes the failure's reason.
    void giveUp(const QString& why);

    bool failed() const { return !givenUp_.isEmpty() || failures_ > 0; }
    // Why the part failed, for the operator ("the server was lost", "3 export failures, the first
    // Error::FILE_IO for /x/frame0000003.jpeg"); empty when it did not.
    QString failureReason() const;
    // Frames the recordings did not have, by the camera's folder name in the export; frames the server only
    // counted, without naming them, are under the empty name.
    const QMap<QString, quint64>& missingFrames() const { return missing_; }

    // "10 frames of 21000101, 1 frame of 21000102, 300 further frames" for the counts of missingFrames().
    static QString describe(const QMap<QString, quint64>& missing);

private:
    // The camera whose recording folder holds `source`, as its export folder name; empty for none.
    const QString* cameraOf(const std::string& source) const;
    void addFailures(quint64 count, const tessel::ExportError& error);

    struct Entry {
        std::string sourceFolder; // with one trailing '/', so that only what lies below it matches
        QString camera;
    };
    std::vector<Entry> entries_;
    // Frame by frame exports: one missing source frame is one missing file. An encoded recording is one file,
    // and without it the camera has nothing.
    bool framesExported_ = true;
    QMap<QString, quint64> missing_;
    quint64 failures_ = 0;
    QString firstFailure_;
    QString givenUp_;
};

} // namespace vela
