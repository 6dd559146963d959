#pragma once
// The live thumbnail of one camera: zoom and pan over the image, a mouse rectangle that zooms, sets the
// camera's auto-algorithm region or adds a focus-tool region, the sensor position under the cursor,
// crosshairs and grids, the boxes and processing time of the camera's GPU task while recording, and false
// colour for saturated pixels. While selected it hands the shown image to the histogram and the focus-tool
// region images to the focus tool. GUI thread only.

#include "cameras/CThumbnailPainter.h"
#include "devices/RegionOfInterest.h"

#include <QColor>
#include <QPointer>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

namespace vela {

class PointOfInterest;

// The zoom window as fractions (0 to 1) of the frame image's width and height; valid when all four are set.
struct ZoomWindow {
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> right;
    std::optional<double> bottom;

    bool isValid() const { return left && top && right && bottom; }
};

class CThumbnailPainterLive : public CThumbnailPainter {
    Q_OBJECT
    Q_PROPERTY(OVERLAY_TYPE overlayType READ overlayType WRITE setOverlayType NOTIFY overlayTypeChanged)
    Q_PROPERTY(SELECTION_REGION_TYPE selectionType READ selectionType WRITE setSelectionType NOTIFY
                   selectionRegionTypeChanged)
    Q_PROPERTY(vela::PointOfInterest* cursorPoint READ cursorPoint CONSTANT)
    Q_PROPERTY(bool showFalseColor READ showFalseColor WRITE setShowFalseColor NOTIFY showFalseColorChanged)
    Q_PROPERTY(QColor falseColorFill READ falseColorFill WRITE setFalseColorFill NOTIFY falseColorFillChanged)
    Q_PROPERTY(uint falseColorThreshold READ falseColorThreshold WRITE setFalseColorThreshold NOTIFY
                   falseColorThresholdChanged)
    Q_PROPERTY(QColor overlayColor READ overlayColor WRITE setOverlayColor NOTIFY overlayColorChanged)
    Q_PROPERTY(int overlayWidth READ overlayWidth WRITE setOverlayWidth NOTIFY overlayWidthChanged)
    Q_PROPERTY(int taskProcessingTime READ taskProcessingTime WRITE setTaskProcessingTime NOTIFY
                   taskProcessingTimeChanged)
    Q_PROPERTY(bool isRecordingActive READ isRecordingActive WRITE setIsRecordingActive NOTIFY
                   isRecordingActiveChanged)

public:
    enum OVERLAY_TYPE {
        NO_OVERLAY = 0,
        CROSSHAIR_REGULAR_OVERLAY = 1,
        CROSSHAIR_GAP_OVERLAY = 2,
        CROSSHAIR_DIAGONAL_OVERLAY = 3,
        CROSSHAIR_CIRCLE_OVERLAY = 4,
        GRID_2x2_OVERLAY = 5,
        GRID_4x4_OVERLAY = 6,
        GRID_8x8_OVERLAY = 7,
    };
    Q_ENUM(OVERLAY_TYPE)

    enum SELECTION_REGION_TYPE {
        NO_REGION = 0,
        ZOOM_REGION = 1,
        AUTO_ALGORITHM_REGION = 2,
        TOOL_REGION = 3,
    };
    Q_ENUM(SELECTION_REGION_TYPE)

    // A mouse rectangle whose corners lie at most this far apart (item pixels) is a click, not a rectangle.
    static constexpr int kMinSelectionDistance = 10;

    explicit CThumbnailPainterLive(QQuickItem* parent = nullptr);
    ~CThumbnailPainterLive() override;

    OVERLAY_TYPE overlayType() const { return overlayType_; }
    // Every write emits.
    void setOverlayType(OVERLAY_TYPE type);
    SELECTION_REGION_TYPE selectionType() const { return selectionType_; }
    void setSelectionType(SELECTION_REGION_TYPE type);
    // The mouse position in item pixels, set and invalidated by the views. Owned by the painter.
    PointOfInterest* cursorPoint() const { return cursorPoint_; }
    bool showFalseColor() const { return showFalseColor_; }
    void setShowFalseColor(bool show);
    QColor falseColorFill() const { return falseColorFill_; }
    void setFalseColorFill(const QColor& fill);
    uint falseColorThreshold() const { return falseColorThreshold_; }
    void setFalseColorThreshold(uint threshold);
    QColor overlayColor() const { return overlayColor_; }
    void setOverlayColor(const QColor& colour);
    int overlayWidth() const { return overlayWidth_; }
    void setOverlayWidth(int width);
    // Microseconds; -1 while the camera's GPU task reports none.
    int taskProcessingTime() const { return taskProcessingTime_; }
    void setTaskProcessingTime(int microseconds);
    bool isRecordingActive() const { return isRecordingActive_; }
    void setIsRecordingActive(bool active);

    // For the camera: its image region and auto-algorithm region (sensor pixels), guarded; null for none.
    void setImageRoi(RegionOfInterest* roi) { cameraImageRoi_ = roi; }
    void setAutoAlgorithmRegion(RegionOfInterest* region) { autoAlgorithmRegion_ = region; }
    void setShowAutoAlgorithmRegion(bool show) { showAutoAlgorithmRegion_ = show; }

    // Zoom and pan: none of them repaints; the change shows with the next frame.
    Q_INVOKABLE bool validZoomRegion() const { return zoom_.isValid(); }
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void clearZoomRegion();
    // The mouse rectangle, in item pixels, clamped onto the image; only while a received image is shown.
    Q_INVOKABLE void setSelectionRegionStart(int x, int y);
    Q_INVOKABLE void setSelectionRegionEnd(int x, int y);
    Q_INVOKABLE void invalidateSelectionRegion();
    Q_INVOKABLE bool validSelectionRegionStart() const;
    // Both corners set and more than 10 item pixels apart.
    Q_INVOKABLE bool validSelectionRegion() const;
    Q_INVOKABLE void setZoomRegionToSelected();
    Q_INVOKABLE void setAutoAlgorithmRegionToSelected();
    Q_INVOKABLE void setPanTo(int x, int y);
    Q_INVOKABLE void setPanFrom(int x, int y);
    Q_INVOKABLE bool validPanFrom() const;
    Q_INVOKABLE void invalidatePan();
    Q_INVOKABLE void addToolRegionSelectionToList();

    const ZoomWindow& zoomWindow() const { return zoom_; }
    // |right - left| and |bottom - top| of a valid window; 1 without one.
    double zoomWidthFraction() const;
    double zoomHeightFraction() const;
    PointOfInterest* selectionStart() const { return selectionStart_; }
    PointOfInterest* selectionEnd() const { return selectionEnd_; }
    PointOfInterest* panFrom() const { return panFrom_; }
    PointOfInterest* panTo() const { return panTo_; }
    // Focus-tool regions in sensor pixels, owned by the painter.
    const std::vector<std::unique_ptr<RegionOfInterest>>& toolRegions() const { return toolRegions_; }

    // "100%" without a zoom window; else the image's diagonal over the window's, as a percentage with two
    // decimals.
    QString zoomText() const;
    // "Proc time: x.xx ms" of a time in microseconds.
    static QString processingTimeText(int microseconds);

    // Sensor coordinates: the first column and row shown, and the column and row under an item position.
    int visibleLeftColumn() const;
    int visibleTopRow() const;
    int imageColumnAt(int x) const;
    int imageRowAt(int y) const;

signals:
    void overlayTypeChanged();
    void selectionRegionTypeChanged();
    void showFalseColorChanged();
    void falseColorFillChanged();
    void falseColorThresholdChanged();
    void overlayColorChanged();
    void overlayWidthChanged();
    void taskProcessingTimeChanged();
    void isRecordingActiveChanged();
    // A mouse rectangle for the camera's auto-algorithm region, in sensor pixels.
    void autoAlgorthmRegionSelected(vela::RegionOfInterestData<int> roi);
    // The shown image and the focus-tool region images (or the shown image alone), on every repaint of a
    // received image while selected; before false colour.
    void newSelectedImage(QImage newSelectedImage);
    void newSelectedToolImages(QString serialNumber, QVector<QImage> newSelectedImages);

public slots:
    // Removes every focus-tool region; each is deleted later.
    void clearToolRegionSelectionList();

protected:
    void drawOverlays(QPainter* painter) override;
    void processImage(const QImage& in, QImage& out) override;
    bool overlaysFollowFrame() const override;

private:
    // One coordinate of visibleLeftColumn / imageColumnAt: roi extent, zoom edge and position in imageRect.
    struct Axis {
        int roiStart = 0;
        int roiEnd = 0;
        int roiSpan = 0;
        std::optional<double> zoomStart;
        std::optional<double> zoomEnd;
        int rectStart = 0;
        int rectSpan = 0;
    };
    Axis columnAxis() const;
    Axis rowAxis() const;
    int visibleStart(const Axis& axis) const;
    int imagePositionAt(const Axis& axis, int position) const;
    void clampToImageRect(PointOfInterest& point, int x, int y) const;
    void ensureZoomWindow();
    void emitSelectedImages(const QImage& in, const QImage& out);
    void applyFalseColor(QImage& image) const;

    // Overlays (drawn on the scaled image).
    void drawProcessingTimeAndBoxes(QPainter* painter) const;
    bool drawMouseRectangle(QPainter* painter) const;
    void drawCursorReadout(QPainter* painter) const;
    void drawCrosshairOrGrid(QPainter* painter) const;
    void drawRegion(QPainter* painter, const PointOfInterest& topLeft, const PointOfInterest& bottomRight,
                    int penWidth, const QColor& colour) const;
    void drawSelectionRegion(QPainter* painter, const PointOfInterest& start, const PointOfInterest& end,
                             int penWidth, const QColor& colour, bool withReadout) const;
    // The window has width and height, so positions can be mapped into it.
    bool zoomWindowHasArea() const;

    OVERLAY_TYPE overlayType_ = NO_OVERLAY;
    SELECTION_REGION_TYPE selectionType_ = NO_REGION;
    PointOfInterest* cursorPoint_;    // child
    PointOfInterest* selectionStart_; // child
    PointOfInterest* selectionEnd_;   // child
    QPointer<RegionOfInterest> autoAlgorithmRegion_;
    QPointer<RegionOfInterest> cameraImageRoi_;
    PointOfInterest* panFrom_; // child
    PointOfInterest* panTo_;   // child
    bool showAutoAlgorithmRegion_ = false;
    ZoomWindow zoom_;
    bool showToolRegions_ = true;
    std::vector<std::unique_ptr<RegionOfInterest>> toolRegions_;
    bool showFalseColor_ = false;
    uint32_t falseColorThreshold_ = 255;
    QColor falseColorFill_{Qt::red};
    int32_t overlayWidth_ = 3;
    QColor overlayColor_{Qt::white};
    int32_t taskProcessingTime_ = -1;
    bool isRecordingActive_ = false;
};

} // namespace vela
