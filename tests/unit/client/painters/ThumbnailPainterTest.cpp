// The thumbnail painter and the playback player painted into images: where the image lands, the status
// text and its font, the selection frame, the playback time, and what each way of pushing a frame keeps.

#include "cameras/CThumbnailPainter.h"
#include "cameras/CThumbnailPainterPlayBack.h"
#include "devices/RegionOfInterest.h"

#include "ThumbnailBuffer.h"

#include "PainterTestSupport.h"
#include "TestEnvironment.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

using vela::CThumbnailPainter;
using vela::CThumbnailPainterPlayBack;
using vela::test::countColour;
using vela::test::paintOf;
using vela::test::PreparedReceiver;
using vela::test::solidFrame;

namespace {

// The pixel format the buffer is built for and the header carries; showTextAndSetFrame uses 0x7777
// instead for a frame it cannot convert.
constexpr uint32_t kMono8 = 0x01080001;
// The exact colour selectionFrameShowsInEveryMode looks for on the frame pixel.
const QColor kSelection("#ddea42");

// A Mono8 frame of one grey level as the stream delivers it: a header, then one data packet.
void receiveMonoFrame(vela::CThumbnailBuffer& buffer, const THUMBNAIL_HEADER& header, uint8_t grey) {
    // Resetting first lets the same buffer take a second frame in showTextAndSetFrame.
    buffer.resetFrame();
    // The header goes in as the first packet, in the buffer's own slot, and is accepted with the
    // header's size.
    std::memcpy(static_cast<void*>(buffer.nextPacket()), &header, sizeof(header));
    buffer.acceptPacket(sizeof(THUMBNAIL_HEADER));
    THUMBNAIL_DATA_PACKET* slot = buffer.nextPacket();
    slot->magic = tessel::kThumbnailDataMagic;
    slot->frameId = header.frameId;
    slot->packetIndex = 0;
    // One packet carries the whole image, so its length is imageBytes, consistent with packetCount
    // 1 in monoHeader.
    slot->length = header.imageBytes;
    std::memset(slot->payload, grey, sizeof(slot->payload));
    buffer.acceptPacket(sizeof(THUMBNAIL_DATA_PACKET));
}

THUMBNAIL_HEADER monoHeader(int32_t frameId, uint32_t width, uint32_t height, uint32_t pixelFormat = kMono8) {
    THUMBNAIL_HEADER header;
    header.frameId = frameId;
    header.width = width;
    header.height = height;
    header.pixelFormat = pixelFormat;
    header.packetCount = 1;
    // Multiplied as 64-bit, so width * height cannot wrap in 32 bits.
    header.imageBytes = uint64_t{width} * height;
    return header;
}

} // namespace

class ThumbnailPainterTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the item and image sizes and the inclusive corners where the scaled image
    // lands.
    void imageIsScaledIntoTheItemKeepingItsAspect_data() {
        QTest::addColumn<QSize>("item");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRect>("expected"); // left, top, right, bottom as x, y, width, height
        QTest::newRow("wide item, wide image: to the width")
            << QSize(400, 300) << QSize(1000, 500) << QRect(0, 50, 398, 249);
        QTest::newRow("tall item, tall image: to the height")
            << QSize(300, 400) << QSize(500, 1000) << QRect(50, 0, 249, 398);
        QTest::newRow("wide item, tall image: to the height")
            << QSize(400, 300) << QSize(500, 1000) << QRect(125, 0, 274, 298);
        QTest::newRow("square item, square image: to the width")
            << QSize(300, 300) << QSize(100, 100) << QRect(0, 1, 298, 299);
    }

    void imageIsScaledIntoTheItemKeepingItsAspect() {
        QFETCH(QSize, item);
        QFETCH(QSize, image);
        QFETCH(QRect, expected);
        CThumbnailPainter painter;
        painter.setSize(item);
        PreparedReceiver receiver;
        receiver.hold(solidFrame(image.width(), image.height(), QColor(0, 0, 200)), 1);
        QCOMPARE(painter.updateFromReceiver(&receiver), 1);
        const QImage painted = paintOf(painter);

        const vela::RegionOfInterest& rect = *painter.imageRect();
        // The corners are packed into x, y, width, height in the same way the data column encodes
        // them.
        QCOMPARE(
            QRect(rect.topLeft()->x(), rect.topLeft()->y(), rect.bottomRight()->x(), rect.bottomRight()->y()),
            expected);
        // A point half way between the left and right edges and 20 pixels below the vertical
        // midpoint, which must be the image's colour.
        const QPoint inside((expected.x() + expected.width()) / 2,
                            (expected.y() + expected.height()) / 2 + 20);
        QCOMPARE(painted.pixelColor(inside), QColor(0, 0, 200));
        // The item's bottom-right pixel lies outside the image and stays transparent.
        QCOMPARE(painted.pixelColor(item.width() - 1, item.height() - 1).alpha(), 0);
    }

    // fitFontToWidth is bounded to 1 to 100 points, and a painter starts each fit from the size it
    // used last.
    void statusTextFontFitsBetweenItsBoundsAndStartsFromTheLastSize() {
        QFont font;
        font.setPointSize(12);
        // 500 characters cannot fit 100 pixels at any size, so the lower bound 1 is returned.
        QCOMPARE(CThumbnailPainter::fitFontToWidth(font, 100, QString(500, QLatin1Char('x'))).pointSize(), 1);
        QCOMPARE(CThumbnailPainter::fitFontToWidth(font, 4000, QStringLiteral("a")).pointSize(), 100);
        // The longest line decides, not the whole text.
        const QFont lines =
            CThumbnailPainter::fitFontToWidth(font, 400, QStringLiteral("Camera 1\nNot connected\n"));
        // The fit for the whole multi-line text equals the fit for its longest line alone.
        QCOMPARE(lines.pointSize(),
                 CThumbnailPainter::fitFontToWidth(font, 400, "Not connected").pointSize());

        // A paint in a wide item grows the font; in a narrower item that size still fits, so the next paint
        // keeps it, where a fit from 12 points would stop lower.
        const QString text = QStringLiteral("Camera closed");
        CThumbnailPainter painter;
        painter.setSize(QSizeF(800, 300));
        painter.showText(text);
        paintOf(painter);
        const int grown = painter.textPointSize();
        QFont atGrown;
        atGrown.setPointSize(grown);
        const int advance = QFontMetrics(atGrown).horizontalAdvance(text);
        // The grown font fills from 480 to 570 of the 800 pixels, roughly 60 to 71 percent.
        QVERIFY2(advance >= 480 && advance <= 570, qPrintable(QString::number(advance)));
        painter.setSize(QSizeF(600, 300));
        paintOf(painter);
        // At 600 pixels the grown size is kept, though a fit started from 12 points stops lower.
        QCOMPARE(painter.textPointSize(), grown);
        QVERIFY(CThumbnailPainter::fitFontToWidth(font, 600, text).pointSize() < grown);
    }

    void textModeRunsTheHooks() {
        // The player shows the reset frame's time and number over the text; the base painter nothing there.
        CThumbnailPainterPlayBack player;
        CThumbnailPainter plain;
        for (CThumbnailPainter* painter : {static_cast<CThumbnailPainter*>(&player), &plain}) {
            painter->setSize(QSizeF(300, 200));
            painter->showText(QStringLiteral("Camera closed"));
        }
        const QImage withHooks = paintOf(player);
        const QImage withoutHooks = paintOf(plain);
        const QRect timeArea(10, 180, 90, 20);
        const QRect numberArea(250, 180, 50, 20);
        QVERIFY(countColour(withHooks, timeArea, Qt::white) > 20);
        QVERIFY(countColour(withHooks, numberArea, Qt::white) > 3);
        QCOMPARE(countColour(withoutHooks, timeArea, Qt::white), 0);
        QCOMPARE(countColour(withoutHooks, numberArea, Qt::white), 0);
        // The plain painter draws dark grey in the bottom strip where the player draws its white
        // text.
        QCOMPARE(withoutHooks.pixelColor(150, 190), QColor(Qt::darkGray));
        // showText leaves the player with the reset frame, numbered -1.
        QCOMPARE(player.frame().frameNumber, -1);
    }

    // The time is milliseconds shown as a time of day, wrapping each 24 hours.
    void frameTimeIsTheTimeOfDayInUtc_data() {
        QTest::addColumn<qulonglong>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reset frame") << 0ULL << "00:00:00.000";
        // 3723456 ms is 1 h, 2 min, 3 s and 456 ms.
        QTest::newRow("hours, minutes, seconds, ms") << 3723456ULL << "01:02:03.456";
        // 90000000 ms is 25 hours, which wraps to 01:00:00.000.
        QTest::newRow("25 hours wrap to the next day") << 90000000ULL << "01:00:00.000";
        QTest::newRow("milliseconds padded") << 7ULL << "00:00:00.007";
    }

    void frameTimeIsTheTimeOfDayInUtc() {
        QFETCH(qulonglong, ms);
        QFETCH(QString, expected);
        QCOMPARE(CThumbnailPainterPlayBack::frameTimeText(ms), expected);
    }

    void selectionFrameShowsInEveryMode() {
        PreparedReceiver receiver;
        receiver.hold(solidFrame(200, 100, Qt::black), 1);
        // Each mode has a name for the failure message, the text to show, whether a frame is
        // pushed, and a pixel that lies on the selection frame.
        struct Mode {
            const char* name;
            QString text;
            bool image;
            QPoint onFrame;
        };
        // Image mode: a 200 x 100 image scaled to 198 x 99 at y 0 in a 200 x 150 item (x 0, y 25).
        for (const Mode& mode : {Mode{"empty", QString(), false, QPoint(3, 75)},
                                 Mode{"text", QStringLiteral("Camera closed"), false, QPoint(3, 75)},
                                 Mode{"image", QString(), true, QPoint(1, 75)}}) {
            // A fresh painter for each mode and selection state, so the frame colour must match
            // kSelection exactly when selected.
            for (const bool selected : {true, false}) {
                CThumbnailPainter painter;
                painter.setSize(QSizeF(200, 150));
                if (!mode.text.isEmpty()) {
                    painter.showText(mode.text);
                }
                if (mode.image) {
                    painter.updateFromReceiver(&receiver);
                }
                painter.setIsSelected(selected);
                const QColor seen = paintOf(painter).pixelColor(mode.onFrame);
                QVERIFY2((seen == kSelection) == selected, mode.name);
            }
        }
    }

    // Shows how setFrame and showText replace each other and when isRealImageChanged fires.
    void showTextAndSetFrame() {
        CThumbnailPainter painter;
        QSignalSpy realImage(&painter, &CThumbnailPainter::isRealImageChanged);
        // 16 x 8 mono is 128 bytes, carried in the single packet.
        vela::CThumbnailBuffer buffer(16, 8, kMono8);
        THUMBNAIL_HEADER header = monoHeader(41, 16, 8);
        header.decimation = 2;
        header.elapsedMs = 1500;
        header.overlay.count = 1;
        receiveMonoFrame(buffer, header, 90);

        painter.setFrame(buffer);
        // One emission for the switch to a real image.
        QCOMPARE(realImage.count(), 1);
        QCOMPARE(painter.frame().image.size(), QSize(16, 8));
        QCOMPARE(painter.frame().image.pixelColor(3, 3), QColor(90, 90, 90));
        QCOMPARE(painter.frame().frameNumber, 41);
        QCOMPARE(painter.frame().decimationExponent, 2);
        QCOMPARE(painter.frame().msSinceFirstFrame, uint64_t{1500});
        QCOMPARE(painter.frame().overlay.count, 1U);

        painter.showText(QStringLiteral("Stopped"));
        // showText drops the image and resets the frame number to -1, emitting false.
        QVERIFY(painter.frame().image.isNull());
        QCOMPARE(painter.frame().frameNumber, -1);
        QCOMPARE(realImage.count(), 2);
        QCOMPARE(realImage.last().at(0).toBool(), false);

        // The text stays while a frame shows; the same text again, unforced, changes nothing.
        painter.setFrame(buffer);
        // setFrame shows the image but leaves the stored text as it was.
        QCOMPARE(painter.text(), QStringLiteral("Stopped"));
        painter.showText(QStringLiteral("Stopped"));
        QVERIFY(!painter.frame().image.isNull());
        QVERIFY(painter.isRealImage());
        // The unforced repeat of the same text neither clears the image nor emits; only setFrame
        // counted here.
        QCOMPARE(realImage.count(), 3);
        // Forcing replaces the image even though the text is unchanged.
        painter.showText(QStringLiteral("Stopped"), true);
        QVERIFY(painter.frame().image.isNull());
        QCOMPARE(realImage.count(), 4);

        // A frame that cannot be converted (an unknown pixel format) leaves the frame shown.
        painter.setFrame(buffer);
        vela::CThumbnailBuffer unknown(16, 8, 0x7777);
        receiveMonoFrame(unknown, monoHeader(42, 16, 8, 0x7777), 200);
        painter.setFrame(unknown);
        // The frame with the unknown format is dropped, so frame 41 and its grey of 90 remain.
        QCOMPARE(painter.frame().frameNumber, 41);
        QCOMPARE(painter.frame().image.pixelColor(3, 3), QColor(90, 90, 90));
    }

    // Covers updateFromReceiver when the receiver has no image: -1, with the last frame kept, or
    // with text and frame cleared after showText.
    void updateFromReceiverKeepsTheFrameWhenNoImageCame() {
        CThumbnailPainter painter;
        painter.setSize(QSizeF(100, 80));
        PreparedReceiver receiver;
        THUMBNAIL_OVERLAY overlay;
        overlay.count = 2;
        // Frame number 7, decimation exponent 2 and the overlay are held together and copied into
        // the painter's frame.
        receiver.hold(solidFrame(40, 20, QColor(10, 20, 30)), 7, 2, overlay);
        QCOMPARE(painter.updateFromReceiver(&receiver), 7);
        QCOMPARE(painter.frame().image.pixelColor(5, 5), QColor(10, 20, 30));
        QCOMPARE(painter.frame().decimationExponent, 2);
        QCOMPARE(painter.frame().overlay.count, 2U);

        receiver.empty();
        QCOMPARE(painter.updateFromReceiver(&receiver), -1);
        // A null receiver is treated like an empty one.
        QCOMPARE(painter.updateFromReceiver(nullptr), -1);
        QCOMPARE(painter.frame().frameNumber, 7);
        QCOMPARE(painter.frame().image.pixelColor(5, 5), QColor(10, 20, 30));

        // After a text, no image shows nothing at all: the text is gone and the frame was reset.
        QSignalSpy realImage(&painter, &CThumbnailPainter::isRealImageChanged);
        painter.showText(QStringLiteral("Camera closed"));
        QCOMPARE(painter.updateFromReceiver(&receiver), -1);
        QVERIFY(painter.text().isEmpty());
        QVERIFY(painter.isRealImage());
        // Two emissions: false from showText, then true when the empty update clears the text.
        QCOMPARE(realImage.count(), 2);
        const QImage painted = paintOf(painter);
        // Every pixel counts as black and the centre is transparent, so nothing was drawn.
        QCOMPARE(countColour(painted, painted.rect(), Qt::black), painted.width() * painted.height());
        QCOMPARE(painted.pixelColor(50, 40).alpha(), 0);
    }

    // qmlReset clears image, serial and selection without emitting cameraSerialChanged or
    // selectedChanged.
    void qmlResetForgetsSilently() {
        CThumbnailPainter painter;
        PreparedReceiver receiver;
        receiver.hold(solidFrame(4, 4, Qt::white), 3);
        painter.updateFromReceiver(&receiver);
        painter.setCameraSerial(QStringLiteral("21000101"));
        painter.setIsSelected(true);
        QSignalSpy serial(&painter, &CThumbnailPainter::cameraSerialChanged);
        QSignalSpy selected(&painter, &CThumbnailPainter::selectedChanged);
        painter.qmlReset();
        QVERIFY(painter.frame().image.isNull());
        QVERIFY(painter.cameraSerial().isEmpty());
        QVERIFY(!painter.isSelected());
        QCOMPARE(serial.count() + selected.count(), 0);
    }
};

LUMORA_QTEST_MAIN(ThumbnailPainterTest)

#include "ThumbnailPainterTest.moc"
