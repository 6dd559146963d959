/*
 * Builds the gamma table and the CSV file table for the current depth. Whichever one the source
 * selects goes to the chart and to sendLutToCameras. Changing the depth rebuilds the gamma table
 * and empties the file table, changing gamma rebuilds the gamma table, and changing the source
 * only announces newLutSeries. The gamma table stays empty until one of these runs or
 * generateGammaData is called.
 */
#include "cameras/Lut.h"

#include "log/LogMessageList.h"
#include "log/QtFormat.h"

#include <QFile>
#include <QTextStream>
#include <QUrl>
#include <QtCharts/QXYSeries>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vela {

Lut::Lut(const ApplicationContext& context, QObject* parent) : QObject(parent), context_(context) {
    connect(this, &Lut::gammaChanged, this, &Lut::generateGammaData);
    connect(this, &Lut::lutDepthChanged, this, &Lut::generateGammaData);
    connect(this, &Lut::lutDepthChanged, this, &Lut::clearFileData);
    // This connects signal to signal: the current series switches, so views fetch it again.
    connect(this, &Lut::lutDataSourceChanged, this, &Lut::newLutSeries);
}

void Lut::setGamma(double gamma) {
    gamma_ = gamma;
    emit gammaChanged();
}

void Lut::setLutDepth(LutDepth depth) {
    if (depth == lutDepth_) {
        return;
    }
    lutDepth_ = depth;
    emit lutDepthChanged();
}

void Lut::setLutDataSource(LutDataSource source) {
    if (source == lutDataSource_) {
        return;
    }
    lutDataSource_ = source;
    emit lutDataSourceChanged();
}

const QVector<QPointF>& Lut::currentSeries() const {
    return lutDataSource_ == FromFile ? fileSeries_ : gammaSeries_;
}

std::vector<uint> Lut::currentEntries() const {
    const QVector<QPointF>& series = currentSeries();
    std::vector<uint> entries;
    entries.reserve(static_cast<std::size_t>(series.size()));
    for (const QPointF& point : series) {
        // Entries are already whole numbers, so truncation keeps them as they are.
        entries.push_back(static_cast<uint>(point.y()));
    }
    return entries;
}

void Lut::applyLutToCurrentCamera() {
    emit sendLutToCameras(currentEntries(), false);
}

void Lut::applyLutToAllCamerasCamera() {
    emit sendLutToCameras(currentEntries(), true);
}

void Lut::generateGammaData() {
    const int n = lutIndexMax();
    gammaSeries_.clear();
    gammaSeries_.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        // With a 10-bit depth and gamma 2, index 512 gives (512 / 1023)^2 * 1023, about 256.25,
        // which is stored as 256.
        const double value = std::pow(static_cast<double>(i) / n, gamma_) * n;
        // A gamma outside the views' range (written from QML or a script) still gives entries of the table's
        // range: a negative one makes the curve run to infinity near 0.
        const double bounded = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, static_cast<double>(n));
        gammaSeries_.append(QPointF(i, static_cast<int>(bounded)));
    }
    emit newLutSeries();
}

void Lut::clearFileData() {
    fileSeries_.clear();
    lutFilePath_.clear();
    emit lutFilePathChanged();
    emit newLutSeries();
}

void Lut::updateLUTSeries(QtCharts::QAbstractSeries* series) {
    if (auto* xy = qobject_cast<QtCharts::QXYSeries*>(series)) {
        xy->replace(currentSeries());
    }
}

bool Lut::setLutFilePathFromURL(QString value) {
    const QUrl url(value);
    lutFilePath_ = url.isLocalFile() ? url.toLocalFile() : QString();
    emit lutFilePathChanged();
    // The flag is cleared before the outcome is set, so a failure after a failure still emits the
    // change twice and the view sees each attempt.
    setLutFileUploadFailed(false);
    const bool loaded = loadCsvFile();
    setLutFileUploadFailed(!loaded);
    if (!loaded) {
        fileSeries_.clear();
        emit newLutSeries();
    }
    return loaded;
}

bool Lut::loadCsvFile() {
    if (lutFilePath_.isEmpty()) {
        return false;
    }
    QFile file(lutFilePath_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    const int n = lutIndexMax();
    QVector<int> values;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Only the first comma-separated field counts: "12,foo" reads as 12, while an empty line
        // fails the number check.
        const QString field = line.section(QLatin1Char(','), 0, 0);
        bool ok = false;
        const int value = field.toInt(&ok);
        if (!ok) {
            log(fmt::format("CSV file contains non numeric data : {}", field));
            return false;
        }
        // Out-of-range values are clamped, not refused: in a 10-bit table 5000 becomes 1023 and -3
        // becomes 0.
        values.append(std::clamp(value, 0, n));
        // A file longer than any table is refused as it would be at its end, without reading the rest of
        // what may be a very large file.
        if (values.size() > n + 1) {
            return false;
        }
    }
    // A file with fewer lines than the table needs is refused as well. fileSeries_ is left as it
    // was here, and setLutFilePathFromURL then empties it.
    if (values.size() != n + 1) {
        return false;
    }
    fileSeries_.clear();
    fileSeries_.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        fileSeries_.append(QPointF(i, values[i]));
    }
    emit newLutSeries();
    return true;
}

void Lut::setLutFileUploadFailed(bool failed) {
    if (failed == lutFileUploadFailed_) {
        return;
    }
    lutFileUploadFailed_ = failed;
    emit lutFileUploadFailedChanged();
}

void Lut::log(const std::string& message) const {
    // Without a log list the message is dropped.
    if (context_.logList != nullptr) {
        context_.logList->addLog(LogLevel::Error, fmt::format("[lut] {}", message));
    }
}

} // namespace vela
