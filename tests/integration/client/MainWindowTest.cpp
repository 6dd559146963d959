// The main window as start-up builds it: main.qml from the resource bundle, the close protocol between the
// window, the close handler and the close dialog, and what the window looks like.

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/LumoraProQuickView.h"
#include "app/MainWindowSetUp.h"
#include "app/Registration.h"
#include "files/ClientFiles.h"

#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QQuickItem* findItem(QQuickItem* root, const char* objectName) {
    return root->findChild<QQuickItem*>(QLatin1String(objectName));
}

// The button of the open close dialog with this text; the dialog lives in the window's overlay.
QQuickItem* dialogButton(QQuickWindow& window, const QString& text) {
    const auto items = window.contentItem()->findChildren<QQuickItem*>();
    for (QQuickItem* item : items) {
        if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text &&
            item->isVisible()) {
            return item;
        }
    }
    return nullptr;
}

QObject* closeDialog(QQuickView& window) {
    return window.rootObject()->findChild<QObject*>(QStringLiteral("closeDialog"));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
    }

    void init() {
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        closeHandler_ = std::make_unique<vela::CloseHandler>();
        window_ = std::make_unique<vela::LumoraProQuickView>(backEnd_.get());
        vela::setUpMainWindow(*window_, *backEnd_, *closeHandler_);
        QVERIFY2(window_->errors().isEmpty(), qPrintable(window_->errors().value(0).toString()));
        QCOMPARE(window_->status(), QQuickView::Ready);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() {
        window_.reset();
        closeHandler_.reset();
        backEnd_.reset();
    }

    void titleSizeAndTabs() {
        QCOMPARE(window_->title(), QStringLiteral(" "));
        QCOMPARE(window_->size(), QSize(1280, 720));

        QQuickItem* tabBar = findItem(window_->rootObject(), "tabBar");
        QVERIFY(tabBar);
        QCOMPARE(tabBar->property("count").toInt(), 6);
        QStringList titles;
        QStringList visibleTitles;
        for (int i = 0; i < 6; ++i) {
            QQuickItem* tab = nullptr;
            QVERIFY(
                QMetaObject::invokeMethod(tabBar, "itemAt", Q_RETURN_ARG(QQuickItem*, tab), Q_ARG(int, i)));
            titles << tab->property("text").toString();
            if (tab->isVisible()) {
                visibleTitles << titles.back();
            }
        }
        QCOMPARE(titles,
                 QStringList({"Project", "System", "Recording", "Playback", "Graph", "Reconstruction"}));
        // The back end reports no reconstruction, so its tab stays hidden.
        QCOMPARE(visibleTitles, QStringList({"Project", "System", "Recording", "Playback", "Graph"}));
        QCOMPARE(tabBar->property("currentIndex").toInt(), 2);
    }

    void looksLikeTheMainView() {
        QQuickItem* root = window_->rootObject();
        QQuickItem* tabBar = findItem(root, "tabBar");
        QQuickItem* footer = findItem(root, "footer");
        QQuickItem* recordingTab = nullptr;
        QVERIFY(QMetaObject::invokeMethod(tabBar, "itemAt", Q_RETURN_ARG(QQuickItem*, recordingTab),
                                          Q_ARG(int, 2)));
        // Let the tab bar's highlight settle on the current tab.
        QTest::qWait(400);

        const QPointF underline =
            recordingTab->mapToScene(QPointF(recordingTab->width() / 2, recordingTab->height() - 1));
        const QPointF footerInside = footer->mapToScene(QPointF(footer->width() / 2, footer->height() / 2));
        const QPointF footerBorder = footer->mapToScene(QPointF(footer->width() / 2, 0));
        const QImage image = vela::test::grabToPng(*window_, QStringLiteral("main-window"));
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1280, 720));

        const QColor background("#061c2e");
        const QColor controlsBg("#182f45");
        const QColor accent("#ddea42");
        // #30ffffff over the background
        const QColor footerLine(0x06 + (0xff - 0x06) * 0x30 / 0xff, 0x1c + (0xff - 0x1c) * 0x30 / 0xff,
                                0x2e + (0xff - 0x2e) * 0x30 / 0xff);
        const QStringList failures = vela::test::probeFailures(
            image, {
                       {QStringLiteral("page of the Recording tab"), QPoint(640, 380), controlsBg},
                       {QStringLiteral("header left of the logo"), QPoint(20, 25), background},
                       {QStringLiteral("inside the footer"), footerInside.toPoint(), background},
                       {QStringLiteral("footer border"), footerBorder.toPoint(), footerLine},
                       {QStringLiteral("underline of the current tab"), underline.toPoint(), accent},
                   });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void closeFromTheWindowSystemAsksFirst() {
        QSignalSpy refused(window_.get(), &vela::LumoraProQuickView::closeRequested);
        QSignalSpy shown(closeHandler_.get(), &vela::CloseHandler::showCloseOptions);
        // QWindow::close goes through the platform window, like the title bar's close button.
        window_->close();
        QCOMPARE(refused.count(), 1);
        QCOMPARE(shown.count(), 1);
        QVERIFY(window_->isVisible());
        QTRY_VERIFY(closeDialog(*window_)->property("opened").toBool());
        vela::test::grabToPng(*window_, QStringLiteral("close-dialog"));

        // Cancel keeps the window; a second close asks again.
        QQuickItem* cancel = dialogButton(*window_, QStringLiteral("Cancel"));
        QVERIFY(cancel);
        QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                          cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
        QTRY_VERIFY(!closeDialog(*window_)->property("visible").toBool());
        QVERIFY(window_->isVisible());
        window_->close();
        QCOMPARE(shown.count(), 2);
        QTRY_VERIFY(closeDialog(*window_)->property("opened").toBool());

        // "No" authorises the close: the window closes and, being the last, ends the event loop.
        QQuickItem* no = dialogButton(*window_, QStringLiteral("No"));
        QVERIFY(no);
        const QPoint noAt = no->mapToScene(QPointF(no->width() / 2, no->height() / 2)).toPoint();
        QSignalSpy authorized(closeHandler_.get(), &vela::CloseHandler::closeAuthorized);
        QTimer::singleShot(0, this, [&] { QTest::mouseClick(window_.get(), Qt::LeftButton, {}, noAt); });
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(authorized.count(), 1);
        QVERIFY(!window_->isVisible());
        QCOMPARE(refused.count(), 2);
    }

    void closeAuthorizedClosesTheWindow() {
        window_->close();
        QVERIFY(window_->isVisible());
        emit closeHandler_->closeAuthorized();
        QVERIFY(!window_->isVisible());
    }

    void engineQuitClosesWithoutAQuestion() {
        QSignalSpy refused(window_.get(), &vela::LumoraProQuickView::closeRequested);
        emit window_->engine()->quit();
        QVERIFY(!window_->isVisible());
        QCOMPARE(refused.count(), 0);
    }

    // The teardown of start-up: window first, then the back end, whose settings child writes the settings
    // file once more even when nothing changed, and whose log file holds this start's lines.
    void teardownWritesTheSettingsAndKeepsTheLog() {
        const QString settings = QString::fromStdString(vela::appSettingsFilePath().string());
        QFile::remove(settings);
        QDir().mkpath(QFileInfo(settings).path()); // the data folder exists once a system was configured
        QVERIFY(backEnd_->config() != nullptr);
        QVERIFY(backEnd_->config()->logList()->isLogFileOpen());
        window_.reset();
        backEnd_.reset();
        QVERIFY2(QFile::exists(settings), qPrintable(settings));
    }

private:
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::CloseHandler> closeHandler_;
    std::unique_ptr<vela::LumoraProQuickView> window_;
};

LUMORA_QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
