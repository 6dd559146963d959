// Qt Quick tests of the image tool panels against a real capture server: its simulated colour camera streams
// live thumbnails and is the selected camera, so the panels show what the operator would see. The panels'
// charts need a QApplication (Qt Charts draws through the graphics view).

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"

#include "LiveRig.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTextStream>
#include <QUrl>
#include <QVariantMap>
#include <QtQuickTest>

#include <memory>

namespace {

// Writes `lines` to `path`, one a line; returns the file's URL.
QUrl writeLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&file);
        for (const QString& line : lines) {
            out << line << '\n';
        }
    }
    return QUrl::fromLocalFile(path);
}

// A 10-bit table that falls from 1023 to 0 (unlike any gamma curve), and the same table under a header line.
QVariantMap writeLutFiles(const QString& folder) {
    QStringList falling;
    for (int i = 0; i <= 1023; ++i) {
        falling << QStringLiteral("%1,%2").arg(1023 - i).arg(i);
    }
    QVariantMap files;
    files[QStringLiteral("falling")] = writeLines(folder + QStringLiteral("/falling.csv"), falling);
    files[QStringLiteral("withHeader")] = writeLines(folder + QStringLiteral("/with-header.csv"),
                                                     QStringList{QStringLiteral("value,index")} + falling);
    return files;
}

} // namespace

class ToolViewsSetup : public QObject {
    Q_OBJECT

public:
    explicit ToolViewsSetup(const vela::test::TemporaryEnvironment& environment)
        : environment_(environment) {}

public slots:
    void applicationAvailable() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
    }

    // Called for each test file's engine; the server and its camera are started once, for all of them.
    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!backEnd_) {
            backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
            vela::test::LiveRig::Options options;
            options.members = {{QStringLiteral("ZYT 1:1"), 21000203}}; // the default rig's colour camera
            rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(), options);
            files_ = writeLutFiles(environment_.root());
        }
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        context->setContextProperty(QStringLiteral("testCamera"),
                                    rig_->ready() ? rig_->cameras().value(0) : nullptr);
        context->setContextProperty(QStringLiteral("testRigFailure"), rig_->failure());
        context->setContextProperty(QStringLiteral("testFiles"), files_);
        context->setContextProperty(QStringLiteral("testOutputDir"), vela::test::testOutputDir());
    }

    void cleanupTestCase() {
        // The back end first: its server object disconnects, and the capture server ends by itself.
        backEnd_.reset();
        rig_.reset();
    }

private:
    const vela::test::TemporaryEnvironment& environment_;
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_;
    QVariantMap files_;
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    environment.set("LUMORAPRO_MANUAL_START", QByteArray("1"));
    vela::test::renderQuickTestWindowsOnTheGuiThread();
    QApplication app(argc, argv);
    ToolViewsSetup setup(environment);
    return quick_test_main_with_setup(argc, argv, "tools_views", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "ToolViewsTestMain.moc"
