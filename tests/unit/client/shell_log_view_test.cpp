// The log view over a real settings manager and log list, on the offscreen platform, with the bundle's own
// style, threshold menu and script library beside it.

#include "TestEnvironment.h"
#include "settings/AppConfigManager.h"
#include "shell_files_test_support.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// Counts the calls QML makes to userResetAllCamerasErrors, which the clear dialog is expected to
// make once when accepted.
class ServerListStub : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void userResetAllCamerasErrors() { ++resets; }
    int resets = 0;
};

// Exposed to QML as lumoraBackEnd, offering only the settings manager as config and the stub as
// serverlist.
class BackEndStub : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* config READ config CONSTANT)
    Q_PROPERTY(QObject* serverlist READ serverlist CONSTANT)
public:
    // Both pointers are non-owning; the test fixture owns the objects and destroys the stub last.
    BackEndStub(QObject* config, QObject* serverlist) : config_(config), serverlist_(serverlist) {}
    QObject* config() const { return config_; }
    QObject* serverlist() const { return serverlist_; }

private:
    QObject* config_;
    QObject* serverlist_;
};

// Returns the first descendant, in findChildren order, that inherits className, or nullptr; root
// itself is not checked.
QObject* findByClass(QObject* root, const char* className) {
    for (QObject* child : root->findChildren<QObject*>()) {
        if (child->inherits(className)) {
            return child;
        }
    }
    return nullptr;
}

// Copies every file under from into to, keeping each path relative to from; QFile::copy does not
// overwrite, so the target tree must not hold these files already.
void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(source, target));
    }
}

// Global because a Qt message handler is a plain function with no state of its own.
QStringList warnings;
// Keeps warning, critical and fatal messages.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The icons are in the application's bundle, which this test does not build.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains("qrc:/resources/images/")) {
        warnings << message;
    }
}

} // namespace

class ShellLogViewTest : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a new environment with its own copy of the QML bundle and a new settings
    // manager whose log is cleared of the start entries. The handler catches only messages from
    // loading and showing, and any warning fails the test.
    void init() {
        environment_.emplace();
        const QString bundle = environment_->root() + "/resources";
        copyTree(LUMORA_CLIENT_QML_DIR "/components", bundle + "/components");
        copyTree(LUMORA_CLIENT_QML_DIR "/app", bundle + "/app");

        config_.emplace();
        config_->logList()->clearLog();
        // The back end points at the manager and the stub, so it is made after the manager.
        backEnd_.emplace(&*config_, &serverList_);
        view_.emplace();
        view_->rootContext()->setContextProperty("lumoraBackEnd", &*backEnd_);
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(900, 300);
        warnings.clear();
        qInstallMessageHandler(collectWarnings);
        view_->setSource(QUrl::fromLocalFile(bundle + "/app/LogView.qml"));
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*view_));
        qInstallMessageHandler(nullptr);
        QCOMPARE(view_->status(), QQuickView::Ready);
        QCOMPARE(warnings, QStringList{});
        // The dialog's button box is a list view too: take the one showing the filtered log.
        for (QObject* child : view_->rootObject()->findChildren<QObject*>()) {
            if (child->inherits("QQuickListView") &&
                child->property("model").value<QObject*>() == config_->logListProxyModel()) {
                list_ = qobject_cast<QQuickItem*>(child);
            }
        }
        QVERIFY(list_ != nullptr);
    }
    // Destroys in reverse order of creation: the view, which reaches the back end through its
    // context, goes first, and the environment last.
    void cleanup() {
        view_.reset();
        backEnd_.reset();
        config_.reset();
        environment_.reset();
    }

    // The slider starts at the default level 2 and cannot go below 1.
    void sliderWritesWholeLevels() {
        QObject* slider = findByClass(view_->rootObject(), "QQuickSlider");
        QVERIFY(slider != nullptr);
        QCOMPARE(slider->property("value").toInt(), 2);
        QCOMPARE(slider->property("from").toInt(), 1);
        slider->setProperty("value", 3.7);
        // Setting value alone is not taken as a change; the moved signal, which a drag emits,
        // makes the view write the level, and 3.7 becomes 3, so the fraction is dropped rather
        // than rounded.
        QVERIFY(QMetaObject::invokeMethod(slider, "moved"));
        QCOMPARE(config_->logListProxyModel()->filterLevel(), 3);
        // The label beside the slider names the level shown.
        QStringList labels;
        for (QObject* child : view_->rootObject()->findChildren<QObject*>()) {
            if (child->inherits("QQuickLabel")) {
                labels << child->property("text").toString();
            }
        }
        QVERIFY2(labels.contains("info"), qPrintable(labels.join(',')));
        QVERIFY(!labels.contains("warning"));
    }

    // The threshold button opens the menu inside the window: at the right edge, it is moved left to fit.
    void thresholdMenuOpensInsideTheWindow() {
        // The menu is found by its title, and its parent is the button that opens it.
        QObject* menu = nullptr;
        for (QObject* child : view_->rootObject()->findChildren<QObject*>()) {
            if (child->inherits("QQuickMenu") &&
                child->property("title").toString() == QStringLiteral("Warning/Error thresholds")) {
                menu = child;
            }
        }
        QVERIFY(menu != nullptr);
        auto* button = menu->property("parent").value<QQuickItem*>();
        QVERIFY(button != nullptr);
        // Waits for polishing so the button has its laid-out size before the click position is
        // worked out.
        QVERIFY(QQuickTest::qWaitForItemPolished(view_->rootObject()));
        QVERIFY(button->width() > 0);

        warnings.clear();
        // The handler is installed only around the click, to catch warnings raised while the menu
        // opens.
        qInstallMessageHandler(collectWarnings);
        QTest::mouseClick(&*view_, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        qInstallMessageHandler(nullptr);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QTRY_VERIFY(menu->property("opened").toBool());
        const QPointF topLeft =
            button->mapToScene(QPointF(menu->property("x").toReal(), menu->property("y").toReal()));
        // Both edges of the menu, mapped to scene coordinates, must lie within the window's width.
        QVERIFY2(topLeft.x() >= 0 && topLeft.x() + menu->property("width").toReal() <= view_->width(),
                 qPrintable(QString::number(topLeft.x())));
    }

    void listShowsFilteredEntriesAndFollowsTheEnd() {
        // i % 5 gives 40 entries of each level; fatal, error and warning pass the default level 2,
        // giving 120 rows.
        for (int i = 0; i < 200; ++i) {
            config_->logList()->addLog(static_cast<vela::LogLevel>(i % 5), QString("entry %1").arg(i));
        }
        QCOMPARE(config_->logListProxyModel()->rowCount(), 120);
        QTRY_COMPARE(list_->property("count").toInt(), 120); // fatal, error and warning entries
        QTRY_VERIFY(list_->property("atYEnd").toBool());

        // With auto-scroll off, new entries leave the view where it is.
        QObject* autoScroll = nullptr;
        // The last checkable item found is taken as the auto-scroll switch.
        for (QObject* child : view_->rootObject()->findChildren<QObject*>()) {
            if (child->property("checkable").toBool()) {
                autoScroll = child;
            }
        }
        QVERIFY(autoScroll != nullptr);
        autoScroll->setProperty("checked", false);
        // Scrolls to the top before adding, so a jump to the end would show as atYEnd.
        list_->setProperty("contentY", 0);
        config_->logList()->addLog(vela::LogLevel::Error, QString("late"));
        // The list must not scroll to the late line: a moment for the view to move.
        QTest::qWait(50);
        QVERIFY(!list_->property("atYEnd").toBool());
    }

    // Reject must leave both the log and the camera errors alone; accept clears the log, its
    // counters, and calls the reset once.
    void clearAcceptedClearsLogAndCameraErrors() {
        config_->logList()->addLog(vela::LogLevel::Error, QString("e"));
        config_->logList()->addLog(vela::LogLevel::Warning, QString("w"));
        QObject* dialog = findByClass(view_->rootObject(), "QQuickDialog");
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->property("title").toString(), QString("Clear all logs, warnings and errors"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
        QCOMPARE(config_->logList()->count(), 2);
        QCOMPARE(serverList_.resets, 0);
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        QCOMPARE(config_->logList()->count(), 0);
        QCOMPARE(config_->logList()->errorCount(), 0u);
        QCOMPARE(serverList_.resets, 1);
    }

private:
    // Optional so that init and cleanup can create and destroy them for each test; the stub is a
    // plain member and lives through every test.
    std::optional<vela::test::TemporaryEnvironment> environment_;
    std::optional<vela::AppConfigManager> config_;
    ServerListStub serverList_;
    std::optional<BackEndStub> backEnd_;
    std::optional<QQuickView> view_;
    // Points into the view's items and dangles after cleanup until init finds it again.
    QQuickItem* list_ = nullptr;
};

LUMORA_QTEST_MAIN(ShellLogViewTest)
#include "shell_log_view_test.moc"
