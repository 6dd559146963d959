// How a server's reported export errors decide its part: which count as frames the recording does not have,
// which fail the part, and what the operator is told.

#include "servers/ExportPartOutcome.h"

#include "TestEnvironment.h"

#include "tessel/ExportErrors.h"
#include "tessel/TextField.h"

#include <QtTest>

using vela::ExportPartOutcome;

namespace {

// Two cameras recorded to /rec/cam1 and /rec/cam10, exported to capture/<camera> in `format`.
std::vector<tessel::ExportJob> twoCameras(ExportFormat format) {
    // Builds one job exported under /out/p/t with two entries: source "/rec/cam1/" (with a
    // trailing slash) goes to camera 61000101, and "/rec/cam10" (without one) goes to 61000110.
    // The expected texts below show that the last component of each destination is the camera name
    // the outcome reports.
    std::vector<tessel::ExportJob> jobs(1);
    GeneralUtility::CopyStringToCharArray(std::string("/out/p/t"), jobs[0].exportPath);
    jobs[0].format = format;
    for (const auto& [source, destination] :
         {std::pair{"/rec/cam1/", "p/t/capture/61000101"}, std::pair{"/rec/cam10", "p/t/capture/61000110"}}) {
        ExportJobEntry& entry = jobs[0].entries.emplace_back();
        GeneralUtility::CopyStringToCharArray(std::string(source), entry.paths.source);
        GeneralUtility::CopyStringToCharArray(std::string(destination), entry.paths.destination);
    }
    return jobs;
}

// Builds a single reported error from a source path, a destination path and an error code, the way
// a server lists one.
tessel::ExportError error(const char* source, const char* destination, tessel::Error code) {
    tessel::ExportError result;
    GeneralUtility::CopyStringToCharArray(std::string(source), result.source);
    GeneralUtility::CopyStringToCharArray(std::string(destination), result.destination);
    result.error = code;
    return result;
}

} // namespace

class ExportPartOutcomeTest : public QObject {
    Q_OBJECT

private slots:
    // In each row, "missing" is the expected describe() text and "failure" the expected
    // failureReason(). An empty failure means the part must not be failed.
    void errors_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("failure");

        // frame1 lies inside cam1's folder. out1 is the export path "/out/p/t", then the entry
        // destination "p/t/capture/61000101", then the frame file name with the JPEG extension.
        const QString frame1 = "/rec/cam1/0000000/frame0000000003.raw";
        const QString out1 = "/out/p/t/p/t/capture/61000101/frame0000000003.jpeg";
        QTest::newRow("a missing frame")
            << int(EXPORT_JPEG) << frame1 << out1 << int(tessel::NOT_EXIST) << "1 frame of 61000101"
            << "";
        // "/rec/cam1" is also a text prefix of "/rec/cam10". The frame must still count for
        // 61000110, so a source is matched to its camera by whole folder, not by string prefix.
        QTest::newRow("a missing frame of the camera whose folder name goes on")
            << int(EXPORT_RAW) << "/rec/cam10/0000000/frame0000000003.raw"
            << "/out/x.raw" << int(tessel::NOT_EXIST) << "1 frame of 61000110"
            << "";
        // cam2 belongs to no entry, so its NOT_EXIST cannot be a camera's missing frame. It fails
        // the part and names the destination.
        QTest::newRow("a frame of no folder exported") << int(EXPORT_RAW) << "/rec/cam2/0000000/frame0.raw"
                                                       << "/out/x.raw" << int(tessel::NOT_EXIST) << ""
                                                       << "1 export failure, Error::NOT_EXIST for /out/x.raw";
        // The source is the entry's folder itself rather than a file under it, so even NOT_EXIST
        // here is a failure.
        QTest::newRow("the recording folder itself is gone")
            << int(EXPORT_DNG) << "/rec/cam1"
            << "/out/p/t/p/t/capture/61000101" << int(tessel::NOT_EXIST) << ""
            << "1 export failure, Error::NOT_EXIST for /out/p/t/p/t/capture/61000101";
        // The format here is EXPORT_H264 and the file sits directly in cam1's folder, not in a
        // frame subfolder. The expected result is a failure, not a missing frame.
        QTest::newRow("the video of an encoded recording is gone")
            << int(EXPORT_H264) << "/rec/cam1/recording.h264"
            << "/out/recording.h264" << int(tessel::NOT_EXIST) << ""
            << "1 export failure, Error::NOT_EXIST for /out/recording.h264";
        // Only NOT_EXIST can become a missing frame; any other code fails the part. The reason
        // gives the code's name and the destination path.
        QTest::newRow("a file that could not be written")
            << int(EXPORT_TIFF) << frame1 << out1 << int(tessel::FILE_IO) << ""
            << "1 export failure, Error::FILE_IO for " + out1;
        QTest::newRow("a frame file of the wrong size")
            << int(EXPORT_TIFF) << frame1 << out1 << int(tessel::OUT_OF_RANGE) << ""
            << "1 export failure, Error::OUT_OF_RANGE for " + out1;
    }

    // One reported error is either a camera's missing frame or a failure named with its code and file.
    void errors() {
        QFETCH(int, format);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, code);
        QFETCH(QString, missing);
        QFETCH(QString, failure);
        ExportPartOutcome outcome;
        // start() must come before add(), because the entries it is given are what an error's
        // source is matched against.
        outcome.start(twoCameras(static_cast<ExportFormat>(format)));
        outcome.add(error(source.toUtf8().constData(), destination.toUtf8().constData(),
                          static_cast<tessel::Error>(code)));
        // describe() is static and only formats the missing-frame summary, so the comparison does
        // not depend on the outcome's failure state.
        QCOMPARE(ExportPartOutcome::describe(outcome.missingFrames()), missing);
        QCOMPARE(outcome.failed(), !failure.isEmpty());
        QCOMPARE(outcome.failureReason(), failure);
    }

    // Failures the server only counted keep their kind: missing frames stay missing frames, the rest fail the
    // part with their number. A lost server is named first; a new part starts clean.
    void countedFailuresAndAGivenUpPart() {
        ExportPartOutcome outcome;
        outcome.start(twoCameras(EXPORT_RAW));
        // Four listed NOT_EXIST errors in cam1's folder are summed into "4 frames of 61000101".
        for (int i = 0; i < 4; ++i) {
            outcome.add(error("/rec/cam1/0000000/frame5.raw", "/out/f5.raw", tessel::NOT_EXIST));
        }
        // 9000 failures the server only counted. Passing true keeps them as missing frames, so
        // they show as "9000 further frames" and the part does not fail.
        outcome.add(tessel::unlistedExportFailures(9000, true));
        QVERIFY(!outcome.failed());
        QCOMPARE(ExportPartOutcome::describe(outcome.missingFrames()),
                 QStringLiteral("4 frames of 61000101, 9000 further frames"));

        // One listed GENERAL error plus 20 counted failures passed with false gives 21 failures.
        // The reason names the first listed one with its code and file.
        outcome.add(error("/rec/cam1/0000000/frame6.raw", "/out/f6.raw", tessel::GENERAL));
        outcome.add(tessel::unlistedExportFailures(20, false));
        // giveUp() puts its text first, then "; " and the counted failures.
        outcome.giveUp(QStringLiteral("the server was lost"));
        QCOMPARE(outcome.failureReason(),
                 QStringLiteral(
                     "the server was lost; 21 export failures, the first Error::GENERAL for /out/f6.raw"));

        // Calling start() again clears the failed flag, the missing frames and the reason left
        // over from the previous part.
        outcome.start(twoCameras(EXPORT_RAW));
        QVERIFY(!outcome.failed());
        QVERIFY(outcome.missingFrames().isEmpty());
        QCOMPARE(outcome.failureReason(), QString());
    }
};

LUMORA_QTEST_MAIN(ExportPartOutcomeTest)
#include "ExportPartOutcomeTest.moc"
