#pragma once
// The look-up-table editor: a gamma curve or a table read from a CSV file, for cameras with 10-bit or 12-bit
// tables, kept as chart series for the LUT view. Applying the current table to the selected camera or to all
// cameras is announced with sendLutToCameras, which the back end routes to the servers; which cameras can
// take it is decided there. Lives on the GUI thread.

#include "settings/ApplicationContext.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QtCharts/QAbstractSeries>

#include <string>
#include <vector>

namespace vela {

class Lut : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lutFilePath READ lutFilePath NOTIFY lutFilePathChanged)
    Q_PROPERTY(double gamma READ gamma WRITE setGamma NOTIFY gammaChanged)
    Q_PROPERTY(double minGamma READ minGamma CONSTANT)
    Q_PROPERTY(double maxGamma READ maxGamma CONSTANT)
    Q_PROPERTY(LutDepth lutDepth READ lutDepth WRITE setLutDepth NOTIFY lutDepthChanged)
    Q_PROPERTY(int lutIndexMax READ lutIndexMax NOTIFY lutDepthChanged)
    Q_PROPERTY(bool lutFileUploadFailed READ lutFileUploadFailed NOTIFY lutFileUploadFailedChanged)
    Q_PROPERTY(
        LutDataSource lutDataSource READ lutDataSource WRITE setLutDataSource NOTIFY lutDataSourceChanged)

public:
    // The table size: 1024 entries (largest index 1023) or 4096 entries (largest index 4095). Any other value
    // a caller writes is taken as the 10-bit table; the fixed underlying type makes holding such a value
    // defined.
    enum LutDepth : int {
        Depth10 = 0,
        Depth12 = 1,
    };
    Q_ENUM(LutDepth)

    enum LutDataSource : int {
        FromGamma = 0,
        FromFile = 1,
    };
    Q_ENUM(LutDataSource)

    // `context` is copied; its log list outlives the editor.
    explicit Lut(const ApplicationContext& context, QObject* parent = nullptr);

    QString lutFilePath() const { return lutFilePath_; }
    double gamma() const { return gamma_; }
    // Every write rebuilds the gamma table, even an unchanged one.
    void setGamma(double gamma);
    double minGamma() const { return 0.0; }
    double maxGamma() const { return 5.0; }
    LutDepth lutDepth() const { return lutDepth_; }
    void setLutDepth(LutDepth depth);
    // The largest index of a table of the current depth, and the largest value an entry may take.
    int lutIndexMax() const { return lutDepth_ == Depth12 ? 4095 : 1023; }
    bool lutFileUploadFailed() const { return lutFileUploadFailed_; }
    LutDataSource lutDataSource() const { return lutDataSource_; }
    void setLutDataSource(LutDataSource source);

    const QVector<QPointF>& gammaSeries() const { return gammaSeries_; }
    const QVector<QPointF>& fileSeries() const { return fileSeries_; }
    // The file table when the source is FromFile, else the gamma table.
    const QVector<QPointF>& currentSeries() const;
    // The current series' values, truncated to unsigned integers, in point order.
    std::vector<uint> currentEntries() const;

    Q_INVOKABLE void applyLutToCurrentCamera();
    Q_INVOKABLE void applyLutToAllCamerasCamera();
    // Reads the CSV file of a file URL as the file table. False when the URL names no local file, the file
    // cannot be read, a first field is not a number, or the file holds other than lutIndexMax() + 1 lines;
    // the file table is then empty.
    Q_INVOKABLE bool setLutFilePathFromURL(QString value);

signals:
    void lutFilePathChanged();
    void gammaChanged();
    void lutDepthChanged();
    void lutFileUploadFailedChanged();
    void lutDataSourceChanged();
    // A series changed, or the current one switched.
    void newLutSeries();
    void sendLutToCameras(std::vector<uint> points, bool applyToAll = false);

public slots:
    void generateGammaData();
    // Replaces the points of an XY series with the current series; other series are left alone.
    void updateLUTSeries(QtCharts::QAbstractSeries* series);

private slots:
    // A table read for one depth is never sent for the other.
    void clearFileData();

private:
    bool loadCsvFile();
    void setLutFileUploadFailed(bool failed);
    void log(const std::string& message) const;

    ApplicationContext context_;
    double gamma_ = 1.0;
    QString lutFilePath_;
    bool lutFileUploadFailed_ = false;
    LutDataSource lutDataSource_ = FromGamma;
    QVector<QPointF> gammaSeries_;
    QVector<QPointF> fileSeries_;
    LutDepth lutDepth_ = Depth10;
};

} // namespace vela
