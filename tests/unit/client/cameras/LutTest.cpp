// The look-up-table editor: gamma tables of both depths, CSV tables read from real files (clamping, the
// refusals and their log lines), the series the chart gets and the entries sent to the cameras.

#include "cameras/Lut.h"

#include "log/LogMessageList.h"
#include "settings/AppSettings.h"

#include "LogLines.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <vector>

using vela::Lut;

// Together with the registration in initTestCase, lets a QSignalSpy keep the entries vector of
// sendLutToCameras in a QVariant, which entriesSent reads back with value().
Q_DECLARE_METATYPE(std::vector<uint>)

namespace {

// A CSV file of these lines, as a URL the file dialog gives.
QString writeCsv(const QTemporaryDir& dir, const QString& name, const QStringList& lines) {
    // QFile's write-only mode truncates, so a name reused by an earlier test or row is rewritten
    // from scratch; table.csv, for one, holds each csvFiles row in turn.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        // Every line, the last included, ends in a newline; an empty string in the list becomes an
        // empty line between its neighbours.
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    // The URL form is what setLutFilePathFromURL takes; csvFiles compares lutFilePath with this
    // URL's local-file form.
    return QUrl::fromLocalFile(path).toString();
}

// A count of 0 or less gives an empty list.
QStringList repeated(const QString& line, int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << line;
    }
    return lines;
}

// Argument 0 of the emission numbered at is the entries vector; argument 1, a bool, is read
// directly in appliedEntriesFollowTheSource.
std::vector<uint> entriesSent(const QSignalSpy& spy, int at) {
    return spy.at(at).at(0).value<std::vector<uint>>();
}

} // namespace

// Every test builds its own Lut on one shared context, so only the settings, the log and the
// temporary folder outlive a test.
class LutTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    vela::LogMessageList log_;
    // Built from the addresses of settings_ and log_, which are declared above it and so are
    // already constructed.
    vela::ApplicationContext context_{&settings_, &log_};
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        qRegisterMetaType<std::vector<uint>>("std::vector<uint>");
        QVERIFY(dir_.isValid());
    }

    // Runs after every test function and every data row, so takeLogLines in csvFiles sees only the
    // lines of its own row.
    void cleanup() { log_.clearLog(); }

    // A fresh Lut has gamma 1 within 0 to 5, a 10-bit table of indexes 0 to 1023 and the gamma
    // source, but no gamma series until a gamma is written.
    void startsEmptyWithTenBitGamma() {
        Lut lut(context_);
        QCOMPARE(lut.gamma(), 1.0);
        QCOMPARE(lut.property("minGamma").toDouble(), 0.0);
        QCOMPARE(lut.property("maxGamma").toDouble(), 5.0);
        QCOMPARE(lut.lutDepth(), Lut::Depth10);
        QCOMPARE(lut.lutIndexMax(), 1023);
        QCOMPARE(lut.lutDataSource(), Lut::FromGamma);
        QVERIFY(lut.gammaSeries().isEmpty());
    }

    void gammaTables_data() {
        QTest::addColumn<Lut::LutDepth>("depth");
        QTest::addColumn<double>("gamma");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::newRow("identity, first") << Lut::Depth10 << 1.0 << 0 << 0;
        QTest::newRow("identity, middle") << Lut::Depth10 << 1.0 << 700 << 700;
        QTest::newRow("identity, last") << Lut::Depth10 << 1.0 << 1023 << 1023;
        // (512 / 1023)² × 1023 = 262144 / 1023 ≈ 256.25, which the row expects as 256.
        QTest::newRow("square, 512 of 1023") << Lut::Depth10 << 2.0 << 512 << 256;
        // Every power 0 gives 1, so each entry, index 0 as well, takes the largest value 1023.
        QTest::newRow("gamma 0 raises the first entry too") << Lut::Depth10 << 0.0 << 0 << 1023;
        QTest::newRow("gamma 0, middle") << Lut::Depth10 << 0.0 << 300 << 1023;
        // At index 512, (512 / 1023)⁻¹ × 1023 ≈ 2044, and at index 0 the power is unbounded; both
        // rows expect 1023, the top of the range.
        QTest::newRow("negative gamma stays in range, first") << Lut::Depth10 << -1.0 << 0 << 1023;
        QTest::newRow("negative gamma stays in range, middle") << Lut::Depth10 << -1.0 << 512 << 1023;
        QTest::newRow("12-bit identity, last") << Lut::Depth12 << 1.0 << 4095 << 4095;
        // 2048² / 4095 ≈ 1024.25, expected as 1024.
        QTest::newRow("12-bit square, 2048 of 4095") << Lut::Depth12 << 2.0 << 2048 << 1024;
    }

    void gammaTables() {
        QFETCH(Lut::LutDepth, depth);
        QFETCH(double, gamma);
        QFETCH(int, index);
        QFETCH(int, value);
        Lut lut(context_);
        lut.setLutDepth(depth);
        lut.setGamma(gamma);
        // One point per index: 1024 for 10 bits, 4096 for 12.
        QCOMPARE(lut.gammaSeries().size(), lut.lutIndexMax() + 1);
        // The x of each point is its index and the y its table value.
        QCOMPARE(lut.gammaSeries().at(index), QPointF(index, value));
    }

    // Every write of gamma rebuilds the table and tells the view, even an unchanged one.
    void sameGammaRebuildsAndTellsAgain() {
        Lut lut(context_);
        QSignalSpy gammaChanged(&lut, &Lut::gammaChanged);
        QSignalSpy series(&lut, &Lut::newLutSeries);
        lut.setGamma(1.0);
        lut.setGamma(1.0);
        QCOMPARE(gammaChanged.count(), 2);
        QCOMPARE(series.count(), 2);
        QCOMPARE(lut.gammaSeries().size(), 1024);
    }

    void csvFiles_data() {
        QTest::addColumn<Lut::LutDepth>("depth");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("logged");

        // Only the field before the first comma is read; the text after it does not stop the file
        // from loading.
        QStringList sevens = repeated(QStringLiteral("7,first row"), 1024);
        QTest::newRow("1024 sevens") << Lut::Depth10 << sevens << true << QStringList();
        QStringList clamped = sevens;
        // 5000 lies above 1023 and -3 below 0; the check further down expects 1023 and 0 for these
        // two entries.
        clamped[0] = QStringLiteral("5000");
        clamped[1] = QStringLiteral("-3,x");
        QTest::newRow("out of range values are clamped") << Lut::Depth10 << clamped << true << QStringList();
        // The header replaces the first line, keeping 1024 lines, so the non-numeric field alone
        // refuses the file, and its text is quoted in the log line.
        QTest::newRow("header line") << Lut::Depth10
                                     << (QStringList{QStringLiteral("value,comment")} + sevens.mid(1))
                                     << false
                                     << QStringList{QStringLiteral(
                                            "error [lut] CSV file contains non numeric data : value")};
        QStringList gap = sevens;
        // The empty field of the eleventh line is quoted as nothing after the colon.
        gap[10] = QString();
        QTest::newRow("empty line") << Lut::Depth10 << gap << false
                                    << QStringList{QStringLiteral(
                                           "error [lut] CSV file contains non numeric data : ")};
        // A 12-bit table needs 4096 lines; 1024 are refused without a log line.
        QTest::newRow("too few lines for 12 bits") << Lut::Depth12 << sevens << false << QStringList();
        // 1025 lines are refused as well: the count has to match lutIndexMax + 1 exactly.
        QTest::newRow("one line too many")
            << Lut::Depth10 << (sevens + QStringList{QStringLiteral("7")}) << false << QStringList();
    }

    void csvFiles() {
        QFETCH(Lut::LutDepth, depth);
        QFETCH(QStringList, lines);
        QFETCH(bool, loaded);
        QFETCH(QStringList, logged);
        Lut lut(context_);
        lut.setLutDepth(depth);
        lut.setLutDataSource(Lut::FromFile);
        // A table already loaded does not survive a rejected file.
        QVERIFY(lut.setLutFilePathFromURL(writeCsv(dir_, QStringLiteral("good.csv"),
                                                   repeated(QStringLiteral("1"), lut.lutIndexMax() + 1))));
        const QString url = writeCsv(dir_, QStringLiteral("table.csv"), lines);
        // Made after the good load, so it counts only what this file changes; a good file finds
        // the failure flag already false and emits nothing.
        QSignalSpy failedChanged(&lut, &Lut::lutFileUploadFailedChanged);

        QCOMPARE(lut.setLutFilePathFromURL(url), loaded);
        QCOMPARE(lut.lutFileUploadFailed(), !loaded);
        QCOMPARE(failedChanged.count(), loaded ? 0 : 1);
        QCOMPARE(vela::test::takeLogLines(log_), logged);
        // The path is kept either way.
        QCOMPARE(lut.lutFilePath(), QUrl(url).toLocalFile());
        if (!loaded) {
            QVERIFY(lut.fileSeries().isEmpty());
            return;
        }
        QCOMPARE(lut.fileSeries().size(), 1024);
        std::vector<uint> expected(1024, 7);
        // Only the clamping row starts with 5000, so this picks out its expected entries.
        if (lines.first() == QStringLiteral("5000")) {
            expected[0] = 1023;
            expected[1] = 0;
        }
        // With the file source, currentEntries are the file's values rather than the gamma
        // table's.
        QCOMPARE(lut.currentEntries(), expected);
    }

    // Three URLs that cannot be read as a file: a missing file, a URL that is not a local file,
    // and a folder.
    void unreadableFilesFailQuietly_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("missing file")
            << QUrl::fromLocalFile(dir_.filePath(QStringLiteral("none.csv"))).toString();
        QTest::newRow("not a local file") << QStringLiteral("http://127.0.0.1/table.csv");
        QTest::newRow("a folder") << QUrl::fromLocalFile(dir_.path()).toString();
    }

    void unreadableFilesFailQuietly() {
        QFETCH(QString, url);
        Lut lut(context_);
        QVERIFY(!lut.setLutFilePathFromURL(url));
        QVERIFY(lut.lutFileUploadFailed());
        // Unlike non-numeric data, these failures write no log line.
        QVERIFY(vela::test::takeLogLines(log_).isEmpty());
        // The next good file clears the failure.
        QVERIFY(lut.setLutFilePathFromURL(
            writeCsv(dir_, QStringLiteral("ok.csv"), repeated(QStringLiteral("3"), 1024))));
        QVERIFY(!lut.lutFileUploadFailed());
    }

    // A depth change rebuilds the gamma table and drops the file table and its path: two series updates.
    void depthChangeDropsTheFileTable() {
        Lut lut(context_);
        lut.setLutDataSource(Lut::FromFile);
        QVERIFY(lut.setLutFilePathFromURL(
            writeCsv(dir_, QStringLiteral("ten.csv"), repeated(QStringLiteral("9"), 1024))));
        // The spies start after the 10-bit file is loaded, so they count only the depth change.
        QSignalSpy series(&lut, &Lut::newLutSeries);
        QSignalSpy path(&lut, &Lut::lutFilePathChanged);
        QSignalSpy depth(&lut, &Lut::lutDepthChanged);
        lut.setLutDepth(Lut::Depth12);
        QCOMPARE(series.count(), 2);
        QCOMPARE(path.count(), 1);
        QCOMPARE(depth.count(), 1);
        QVERIFY(lut.fileSeries().isEmpty());
        QVERIFY(lut.lutFilePath().isEmpty());
        QCOMPARE(lut.gammaSeries().size(), 4096);
        // Read through the property system: lutIndexMax follows the depth to 4095.
        QCOMPARE(lut.property("lutIndexMax").toInt(), 4095);
        // The same depth again changes nothing.
        lut.setLutDepth(Lut::Depth12);
        QCOMPARE(depth.count(), 1);
    }

    void appliedEntriesFollowTheSource() {
        Lut lut(context_);
        QSignalSpy sent(&lut, &Lut::sendLutToCameras);
        lut.setGamma(2.0);
        lut.applyLutToAllCamerasCamera();
        QCOMPARE(sent.count(), 1);
        const std::vector<uint> gamma = entriesSent(sent, 0);
        QCOMPARE(gamma.size(), std::size_t{1024});
        // The same value as the gamma-2 row of gammaTables at index 512.
        QCOMPARE(gamma[512], 256u);
        // The second argument is true for this send through applyLutToAllCamerasCamera; the send
        // through applyLutToCurrentCamera below carries false.
        QCOMPARE(sent.at(0).at(1).toBool(), true);

        // The file source with no file table sends no entries; the cameras' side decides what to do.
        QSignalSpy switched(&lut, &Lut::newLutSeries);
        lut.setLutDataSource(Lut::FromFile);
        // Switching the source alone emits one series update, though no file is loaded.
        QCOMPARE(switched.count(), 1);
        lut.applyLutToCurrentCamera();
        QCOMPARE(sent.count(), 2);
        QVERIFY(entriesSent(sent, 1).empty());
        QCOMPARE(sent.at(1).at(1).toBool(), false);
    }

    void chartSeriesTakesTheCurrentTable() {
        Lut lut(context_);
        lut.setGamma(0.5);
        QtCharts::QLineSeries series;
        // A point put in first shows that the update replaces the series' points instead of adding
        // to them.
        series.append(1, 1);
        lut.updateLUTSeries(&series);
        QCOMPARE(series.pointsVector(), lut.gammaSeries());
        lut.setLutDataSource(Lut::FromFile);
        lut.updateLUTSeries(&series);
        // The file source with no file table leaves the chart series empty.
        QCOMPARE(series.count(), 0);
        // A null series is passed only to see the call return.
        lut.updateLUTSeries(nullptr);
    }
};

LUMORA_QTEST_MAIN(LutTest)
#include "LutTest.moc"
