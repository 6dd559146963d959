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

#include <QPointer>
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

// The visible button with this text in the window's visual tree (popups live in its overlay).
QQuickItem* findButton(QQuickItem* item, const QString& text) {
    // Standard buttons carry a mnemonic ("&OK").
    if (item->inherits("QQuickAbstractButton") && item->isVisible() &&
        item->property("text").toString().remove(QLatin1Char('&')) == text) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findButton(child, text)) {
            return found;
        }
    }
    return nullptr;
}

QQuickItem* dialogButton(QQuickWindow& window, const QString& text) {
    return findButton(window.contentItem(), text);
}

void click(QQuickWindow& window, QQuickItem* item) {
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The application's event loop, until the last window's close ends it (0) or a guard does (99). The guard
// ends with the loop: one left pending would end a later case's loop at a moment that load decides.
int runUntilTheApplicationQuits() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    return QCoreApplication::exec();
}

QString systemInfoPath() {
    return QString::fromStdString(vela::systemInfoFilePath().string());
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

    void init() { start(); }

    // Builds the back end and the window as start-up does, after the files are in place.
    void start() {
        window_.reset();
        backEnd_.reset();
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
        QQuickItem* logo = findItem(root, "logo");
        QQuickItem* recordingTab = nullptr;
        QVERIFY(QMetaObject::invokeMethod(tabBar, "itemAt", Q_RETURN_ARG(QQuickItem*, recordingTab),
                                          Q_ARG(int, 2)));
        // The tab bar's highlight slides to the current tab once the bar is laid out.
        auto* tabList = tabBar->property("contentItem").value<QQuickItem*>();
        QVERIFY(tabList);
        QTRY_VERIFY(tabList->property("highlightItem").value<QQuickItem*>() &&
                    tabList->property("currentItem").value<QQuickItem*>() &&
                    tabList->property("highlightItem").value<QQuickItem*>()->x() ==
                        tabList->property("currentItem").value<QQuickItem*>()->x());

        const QPointF underline =
            recordingTab->mapToScene(QPointF(recordingTab->width() / 2, recordingTab->height() - 1));
        // Beside the status bar's indicators, which sit in the middle.
        const QPointF footerInside = footer->mapToScene(QPointF(8, footer->height() / 2));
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
                       {QStringLiteral("Recording tab's side bar"), QPoint(1200, 600), controlsBg},
                       {QStringLiteral("header between the settings buttons and the logo"),
                        QPoint(int(logo->x()) - 3, 25), background},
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
        QTRY_VERIFY(vela::test::laidOut(cancel));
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
        QTRY_VERIFY(vela::test::laidOut(no));
        const QPoint noAt = no->mapToScene(QPointF(no->width() / 2, no->height() / 2)).toPoint();
        QSignalSpy authorized(closeHandler_.get(), &vela::CloseHandler::closeAuthorized);
        QTimer::singleShot(0, this, [&] { QTest::mouseClick(window_.get(), Qt::LeftButton, {}, noAt); });
        QCOMPARE(runUntilTheApplicationQuits(), 0);
        QCOMPARE(authorized.count(), 1);
        QVERIFY(!window_->isVisible());
        QCOMPARE(refused.count(), 2);
    }

    // A server's refused SSH host key becomes a question over the window naming the host and the key it
    // presents; only an unknown key can be trusted, a changed one is a warning. (No server stands behind
    // these questions: the answer's way to the server is the QML test's and the SSH start test's.)
    void sshHostKeyQuestion_data() {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("title");
        QTest::newRow("unknown") << false << QStringLiteral("Unknown SSH host key of 10.1.2.3");
        QTest::newRow("changed") << true << QStringLiteral("The SSH host key of 10.1.2.3 has changed");
    }
    void sshHostKeyQuestion() {
        QFETCH(bool, changed);
        QFETCH(QString, title);
        const QString fingerprint = QStringLiteral("SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s");
        emit backEnd_->serverlist()->sshHostKeyQuestion(nullptr, QStringLiteral("10.1.2.3"), fingerprint,
                                                        changed);
        QObject* dialog = nullptr;
        QTRY_VERIFY(
            (dialog = window_->rootObject()->findChild<QObject*>(QStringLiteral("sshHostKeyDialog"))) &&
            dialog->property("opened").toBool());
        QCOMPARE(dialog->findChild<QObject*>(QStringLiteral("hostKeyTitle"))->property("text").toString(),
                 title);
        QCOMPARE(
            dialog->findChild<QObject*>(QStringLiteral("hostKeyFingerprint"))->property("text").toString(),
            fingerprint);
        const QString message =
            dialog->findChild<QObject*>(QStringLiteral("hostKeyMessage"))->property("text").toString();
        QVERIFY2(message.startsWith(QStringLiteral("10.1.2.3 presents")), qPrintable(message));
        QCOMPARE(message.contains(QStringLiteral("a different key is recorded")), changed);
        QCOMPARE(dialogButton(*window_, QStringLiteral("Trust and connect")) != nullptr, !changed);
        QQuickItem* refuse = dialogButton(*window_, QStringLiteral("Refuse"));
        QVERIFY(refuse);
        QTRY_VERIFY(vela::test::laidOut(refuse));
        vela::test::grabToPng(*window_, QStringLiteral("ssh-host-key-") + QTest::currentDataTag());
        QPointer<QObject> shown(dialog);
        click(*window_, refuse);
        QTRY_VERIFY(shown.isNull());
    }

    // The about dialog over the main view: centred, 500 wide, with the version.
    void aboutDialogShowsTheVersion() {
        QQuickItem* root = window_->rootObject();
        click(*window_, findItem(root, "aboutButton"));
        QObject* dialog = root->findChild<QObject*>(QStringLiteral("aboutDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem* version = nullptr;
        for (QQuickItem* item :
             window_->contentItem()->findChildren<QQuickItem*>(QStringLiteral("versionLabel"))) {
            version = item;
        }
        QVERIFY(version);
        QCOMPARE(version->property("text").toString(), QStringLiteral("Version: 0.1.32"));
        QCOMPARE(version->property("font").value<QFont>().pixelSize(), 22);

        auto* popupItem = dialog->property("contentItem").value<QQuickItem*>()->parentItem();
        const QRectF box = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
        QCOMPARE(box.width(), 500.0);
        QVERIFY(qAbs(box.center().x() - 640) <= 1 && qAbs(box.center().y() - 360) <= 1);
        const QRectF label = version->mapRectToScene(QRectF(0, 0, version->width(), version->height()));
        QVERIFY(box.contains(label));

        const QImage image = vela::test::grabToPng(*window_, QStringLiteral("about-dialog"));
        const QColor dialogBg("#061c2e");
        const QStringList failures = vela::test::probeFailures(
            image, {
                       {QStringLiteral("dialog left of the version"),
                        QPoint(int(box.x()) + 8, int(label.center().y())), dialogBg},
                       {QStringLiteral("dialog below the version"),
                        QPoint(int(box.center().x()), int(label.bottom()) + 4), dialogBg},
                   });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // "Yes" saves before the application closes.
    void yesSavesThenCloses() {
        QFile::remove(systemInfoPath());
        window_->close();
        QTRY_VERIFY(closeDialog(*window_)->property("opened").toBool());
        QQuickItem* yes = dialogButton(*window_, QStringLiteral("Yes"));
        QVERIFY(yes);
        QTRY_VERIFY(vela::test::laidOut(yes));
        QTimer::singleShot(0, this, [&] { click(*window_, yes); });
        QCOMPARE(runUntilTheApplicationQuits(), 0);
        QVERIFY(!window_->isVisible());
        QVERIFY(QFile::exists(systemInfoPath()));
    }

    // A configuration that could not be read is not offered for saving: the window closes at once.
    void unreadableConfigurationClosesAtOnce() {
        const QByteArray broken = "{\"servers\": [";
        QDir().mkpath(QFileInfo(systemInfoPath()).path());
        QFile file(systemInfoPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        file.close();
        start();
        QSignalSpy refused(window_.get(), &vela::LumoraProQuickView::closeRequested);
        window_->close();
        QVERIFY(!window_->isVisible());
        QCOMPARE(refused.count(), 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), broken);
        file.close();
        QFile::remove(systemInfoPath());
    }

    // After an import the application closes through the notification, without the save question, so
    // the imported file stays as it is.
    void importClosesWithoutTheQuestion() {
        const QString source = QDir::temp().filePath(
            QStringLiteral("lumora-import-%1.json").arg(QCoreApplication::applicationPid()));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"servers\": [], \"displayGroups\": []}");
        file.close();
        QSignalSpy refused(window_.get(), &vela::LumoraProQuickView::closeRequested);

        QVERIFY(backEnd_->importSystemInfo(QUrl::fromLocalFile(source)));
        QObject* notification =
            window_->rootObject()->findChild<QObject*>(QStringLiteral("closeNotification"));
        QTRY_VERIFY(notification->property("opened").toBool());
        QCOMPARE(notification->property("title").toString(),
                 "Imported system json file successfully from " + source + ". Restart Application.");
        QQuickItem* ok = dialogButton(*window_, QStringLiteral("OK"));
        QVERIFY(ok);
        const QByteArray imported = [] {
            QFile f(systemInfoPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Clicked once the dialog's button box has placed the button.
        QTRY_VERIFY(vela::test::laidOut(ok));
        QTimer::singleShot(0, this, [&] { click(*window_, ok); });
        QCOMPARE(runUntilTheApplicationQuits(), 0);
        QVERIFY(!window_->isVisible());
        QCOMPARE(refused.count(), 0);
        window_.reset();
        backEnd_.reset();
        QFile after(systemInfoPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), imported);
        QFile::remove(source);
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
