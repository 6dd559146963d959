// Saves the whole X screen (the root window) as a PNG and checks pixels of it:
//   lumora-x-screenshot FILE.png [--probe X,Y,#RRGGBB]...
// Exit 1 when the screen cannot be grabbed or a probed pixel differs; each differing probe is printed.

#include "WindowGrab.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: lumora-x-screenshot FILE.png [--probe X,Y,#RRGGBB]...\n");
        return 2;
    }
    std::vector<vela::test::PixelProbe> probes;
    for (int i = 2; i + 1 < argc; i += 2) {
        const QStringList fields = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','));
        bool xOk = false;
        bool yOk = false;
        if (QLatin1String(argv[i]) != QLatin1String("--probe") || fields.size() != 3) {
            std::fprintf(stderr, "lumora-x-screenshot: bad probe %s\n", argv[i + 1]);
            return 2;
        }
        const QPoint at(fields[0].toInt(&xOk), fields[1].toInt(&yOk));
        const QColor colour(fields[2]);
        if (!xOk || !yOk || !colour.isValid()) {
            std::fprintf(stderr, "lumora-x-screenshot: bad probe %s\n", argv[i + 1]);
            return 2;
        }
        probes.push_back({QString::fromLocal8Bit(argv[i + 1]), at, colour});
    }

    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen != nullptr ? screen->grabWindow(0).toImage() : QImage();
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "lumora-x-screenshot: cannot grab the screen into %s\n", argv[1]);
        return 1;
    }
    const QStringList failures = vela::test::probeFailures(shot, probes);
    for (const QString& failure : failures) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    }
    return failures.isEmpty() ? 0 : 1;
}
