// Display groups and their list with cameras of a server that reaches no network: naming with "_cpy",
// renaming, removing a group (its cameras go to the first group), reordering, moving a camera between groups,
// the factor's notification, and what the views are told.

#include "cameras/DisplayGroup.h"
#include "cameras/Camera.h"
#include "cameras/DisplayGroupList.h"

#include "app/Registration.h"

#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::CameraStatus;
using vela::DisplayGroup;
using vela::DisplayGroupList;

// A new model context, server and group list are made for each test and destroyed after it.
class DisplayGroupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<vela::Server> server_;
    std::unique_ptr<DisplayGroupList> list_;

    // The same serial yields the same Camera object on each call within a test, because new
    // cameras are added to the server, which findCamera then returns.
    Camera* camera(tessel::serial_id_t serial) {
        if (Camera* known = server_->findCamera(serial)) {
            return known;
        }
        auto* made = new Camera(model_->context(), serial, server_.get());
        server_->addCamera(made);
        return made;
    }

    // Groups are created through the list, so its naming rules, such as the "_cpy" suffix, apply
    // to the name given.
    DisplayGroup* group(const QString& name, std::initializer_list<tessel::serial_id_t> serials) {
        DisplayGroup* made = list_->addNewGroup(name);
        for (tessel::serial_id_t serial : serials) {
            made->addCamera(camera(serial));
        }
        return made;
    }

    static QStringList namesOf(const DisplayGroupList& list) {
        QStringList names;
        for (const DisplayGroup* group : list.groupList()) {
            names << group->groupName();
        }
        return names;
    }

    // The cameras' serial ids, in group order.
    static QList<tessel::serial_id_t> idsOf(const DisplayGroup& group) {
        QList<tessel::serial_id_t> ids;
        for (const Camera* member : group.cameraList()) {
            ids << member->serialId();
        }
        return ids;
    }

private slots:
    // Servers are kept off the network before any is made. The model types are registered so that
    // QSignalSpy can store the arguments of model signals.
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        server_ = model_->makeServer();
        list_ = std::make_unique<DisplayGroupList>();
    }

    // The list is reset first, then the server that parents the cameras, then the context, the
    // reverse of the order they are made in init.
    void cleanup() {
        list_.reset();
        server_.reset();
        model_.reset();
    }

    void newGroupNames_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free name") << QStringList{"B"} << "A"
                                   << "A";
        QTest::newRow("taken once") << QStringList{"A"} << "A"
                                    << "A_cpy";
        // The extended name is not compared again.
        QTest::newRow("copy taken too") << QStringList{"A", "A_cpy"} << "A"
                                        << "A_cpy";
        // Name comparison is case-sensitive, so "A" is free beside "a".
        QTest::newRow("case counts") << QStringList{"a"} << "A"
                                     << "A";
    }

    void newGroupNames() {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString& taken : existing) {
            list_->addNewGroup(taken);
        }
        QSignalSpy rows(list_->groupsModel(), &QAbstractItemModel::rowsInserted);
        DisplayGroup* made = list_->addNewGroup(name);
        QCOMPARE(made->groupName(), expected);
        // A new group starts with a thumbnail decimation factor of 2 and is parented to the list.
        QCOMPARE(made->thumbnailDecimationFactor(), 2);
        QCOMPARE(made->parent(), list_.get());
        // The new group is appended after the existing ones, and the groups model announces
        // exactly one inserted row.
        QCOMPARE(list_->groupList().at(existing.size()), made);
        QCOMPARE(rows.count(), 1);
        QVERIFY(list_->isGroupNameInList(expected));
    }

    void renames_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("notified");
        QTest::newRow("own name kept") << "B"
                                       << "B"
                                       << "B" << 0;
        // Taking another group's name gives the extended name, "Other_cpy", and one change signal.
        QTest::newRow("another's name") << "C"
                                        << "Other"
                                        << "Other_cpy" << 1;
        QTest::newRow("free name") << "C"
                                   << "D"
                                   << "D" << 1;
        // An empty name is ignored, so the group keeps "C" and emits nothing.
        QTest::newRow("empty name") << "C"
                                    << ""
                                    << "C" << 0;
    }

    void renames() {
        QFETCH(QString, current);
        QFETCH(QString, newName);
        QFETCH(QString, expected);
        QFETCH(int, notified);
        list_->addNewGroup(QStringLiteral("Other"));
        DisplayGroup* renamed = list_->addNewGroup(current);
        QSignalSpy changed(renamed, &DisplayGroup::groupNameChanged);
        list_->renameGroup(renamed, newName);
        QCOMPARE(renamed->groupName(), expected);
        QCOMPARE(changed.count(), notified);
    }

    // The cameras of a removed group join the group that is then first, after its own, without repeats.
    void removingAGroupKeepsItsCameras() {
        // Camera 2 is added straight to both groups, which the helper does not prevent.
        DisplayGroup* x = group(QStringLiteral("X"), {1, 2});
        DisplayGroup* y = group(QStringLiteral("Y"), {2, 3});
        QPointer<DisplayGroup> removed(y);
        list_->removeGroup(y);
        QCOMPARE(namesOf(*list_), QStringList{"X"});
        // Y's cameras follow X's own, and camera 2, already in X, is not added twice.
        QCOMPARE(idsOf(*x), (QList<tessel::serial_id_t>{1, 2, 3}));
        // The group is deleted later, so QTRY_VERIFY runs the event loop until the QPointer goes
        // null.
        QTRY_VERIFY(removed.isNull()); // deleted later

        // The first group removed: the next one is first now and takes them.
        DisplayGroup* z = group(QStringLiteral("Z"), {4});
        list_->removeGroup(x);
        // Z is now first and takes X's 1, 2, 3 after its own 4.
        QCOMPARE(idsOf(*z), (QList<tessel::serial_id_t>{4, 1, 2, 3}));

        // The last group removed: "default" keeps its cameras in view.
        list_->removeGroup(z);
        QCOMPARE(namesOf(*list_), QStringList{"default"});
        QCOMPARE(idsOf(*list_->groupList().at(0)), (QList<tessel::serial_id_t>{4, 1, 2, 3}));

        // A group of no list changes nothing.
        DisplayGroup stray(QStringLiteral("stray"), nullptr);
        list_->removeGroup(&stray);
        list_->removeGroup(nullptr);
        QCOMPARE(namesOf(*list_), QStringList{"default"});
    }

    void moves_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<tessel::serial_id_t>>("expected");
        QTest::addColumn<int>("insertedRow"); // -1: no change announced
        using Ids = QList<tessel::serial_id_t>;
        // Camera 1 moves from row 0 to row 2, giving 2, 3, 1. The model announces one row inserted
        // at the destination.
        QTest::newRow("first to last") << 0 << 2 << Ids{2, 3, 1} << 2;
        QTest::newRow("last to first") << 2 << 0 << Ids{3, 1, 2} << 0;
        // An index past the end is refused, not clamped, so the order stays 1, 2, 3 and nothing is
        // announced.
        QTest::newRow("to past the end") << 1 << 3 << Ids{1, 2, 3} << -1;
        QTest::newRow("from past the end") << 3 << 0 << Ids{1, 2, 3} << -1;
        QTest::newRow("negative") << -1 << 0 << Ids{1, 2, 3} << -1;
        QTest::newRow("same place") << 1 << 1 << Ids{1, 2, 3} << -1;
    }

    void moves() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<tessel::serial_id_t>, expected);
        QFETCH(int, insertedRow);
        DisplayGroup* g = group(QStringLiteral("G"), {1, 2, 3});
        QSignalSpy inserted(g->camerasModel(), &QAbstractItemModel::rowsInserted);
        g->move(from, to);
        QCOMPARE(idsOf(*g), expected);
        if (insertedRow < 0) {
            QCOMPARE(inserted.count(), 0);
        } else {
            QCOMPARE(inserted.count(), 1);
            // rowsInserted carries the parent, then the first and last row, and a single moved
            // camera makes both equal.
            QCOMPARE(inserted.at(0).at(1).toInt(), insertedRow);
            QCOMPARE(inserted.at(0).at(2).toInt(), insertedRow);
        }
    }

    // A camera is in one group through the views' operations: moving it takes it out of every group, and
    // a member added again goes to the end once.
    void addToGroupMovesTheCamera() {
        DisplayGroup* a = group(QStringLiteral("A"), {1, 2, 3});
        DisplayGroup* b = group(QStringLiteral("B"), {4});
        QSignalSpy layout(a->camerasModel(), &QAbstractItemModel::layoutChanged);
        // Adding a camera to its own group moves it to the end, announced as a layout change
        // rather than an insertion.
        list_->addToGroup(a, camera(1));
        QCOMPARE(idsOf(*a), (QList<tessel::serial_id_t>{2, 3, 1}));
        QCOMPARE(layout.count(), 1);

        list_->addToGroup(b, camera(2));
        // Adding to B takes camera 2 out of A first, so it belongs to one group only.
        QCOMPARE(idsOf(*a), (QList<tessel::serial_id_t>{3, 1}));
        QCOMPARE(idsOf(*b), (QList<tessel::serial_id_t>{4, 2}));
        QCOMPARE(list_->getGroupForCamera(camera(2)), b);
        // The serial numbers follow group order, then member order within each group.
        QCOMPARE(list_->allSerialNumbers(), (QStringList{"00000003", "00000001", "00000004", "00000002"}));

        // An unknown camera or a null one has no group.
        QCOMPARE(list_->getGroupForCamera(camera(9)), nullptr);
        QCOMPARE(list_->getGroupForCamera(nullptr), nullptr);
    }

    void camerasLeavingTheSystem() {
        DisplayGroup* a = group(QStringLiteral("A"), {1, 2});
        DisplayGroup* b = group(QStringLiteral("B"), {3});
        // removeListFromAll takes each listed camera out of whichever group holds it.
        list_->removeListFromAll({camera(1), camera(3)});
        QCOMPARE(idsOf(*a), QList<tessel::serial_id_t>{2});
        QCOMPARE(idsOf(*b), QList<tessel::serial_id_t>{});

        // A camera destroyed without being taken out first does not stay behind as a dangling entry.
        auto* passing = new Camera(model_->context(), 5, server_.get());
        a->addCamera(passing);
        delete passing;
        // Deleting the camera removed it from A, leaving only camera 2.
        QCOMPARE(idsOf(*a), QList<tessel::serial_id_t>{2});
    }

    void newCamerasGoToTheFirstGroup() {
        list_->addToFirstGroup({camera(1), camera(2)});
        // With no groups yet, addToFirstGroup creates one named "default" to hold the cameras.
        QCOMPARE(namesOf(*list_), QStringList{"default"});
        DisplayGroup* second = list_->addNewGroup(QStringLiteral("second"));
        list_->addToFirstGroup({camera(2), camera(3)});
        // Camera 2 is already in the first group and is not repeated. The group "second" gets
        // none.
        QCOMPARE(idsOf(*list_->groupList().at(0)), (QList<tessel::serial_id_t>{1, 2, 3}));
        QCOMPARE(second->cameraList().size(), 0);

        list_->clear();
        // clear() removes every group, leaving no serial numbers.
        QCOMPARE(list_->groupList().size(), 0);
        QCOMPARE(list_->allSerialNumbers(), QStringList{});
    }

    void factorWritesAlwaysNotify() {
        DisplayGroup* g = group(QStringLiteral("G"), {});
        QSignalSpy changed(g, &DisplayGroup::thumbnailDecimationFactorChanged);
        // Writing the current value 2 still signals.
        g->setThumbnailDecimationFactor(2);
        QCOMPARE(changed.count(), 1);
        // The write through the meta-object succeeds and accepts 0 as a factor.
        QVERIFY(g->setProperty("thumbnailDecimationFactor", 0));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(g->thumbnailDecimationFactor(), 0);
        for (int refused : {-1, 5}) {
            g->setThumbnailDecimationFactor(refused);
        }
        // -1 and 5 are refused without a signal, and the factor stays 0.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(g->thumbnailDecimationFactor(), 0);
    }

    void groupsAsJson() {
        DisplayGroup* g = group(QStringLiteral("Stage"), {21000102, 7});
        g->setThumbnailDecimationFactor(3);
        group(QStringLiteral("Empty"), {});
        // Serial 7 is written as "00000007", padded to eight digits. The empty group gives an
        // empty array and the default factor 2.
        const QJsonArray expected{QJsonObject{{"name", "Stage"},
                                              {"serialNumbers", QJsonArray{"21000102", "00000007"}},
                                              {"thumbnailDecimationFactor", 3}},
                                  QJsonObject{{"name", "Empty"},
                                              {"serialNumbers", QJsonArray{}},
                                              {"thumbnailDecimationFactor", 2}}};
        QCOMPARE(list_->toJson(), expected);
    }

    // Actions on all cameras of a group, in group order: a recording camera is not restarted.
    void groupActions() {
        DisplayGroup* g = group(QStringLiteral("G"), {1, 2});
        // Camera 1 is recording and must be left alone by a restart. Camera 2 is streaming and
        // must get one close request.
        camera(1)->status()->setState(CameraStatus::CameraRecordingActive);
        camera(2)->status()->setState(CameraStatus::CameraStreaming);
        QSignalSpy closeFirst(camera(1), &Camera::closeRequestSend);
        QSignalSpy closeSecond(camera(2), &Camera::closeRequestSend);
        // This is called first so that the check below reads only the lines logged by the restart.
        model_->takeLines();
        g->userRestartAllCameras();
        QCOMPARE(closeFirst.count(), 0);
        QCOMPARE(closeSecond.count(), 1);
        QVERIFY(model_->takeLines().contains(QStringLiteral(
            "warning [server:127.0.0.2] [camera:00000001] Recording in progress, cannot restart "
            "camera at this time!")));

        g->userCloseAllCameras();
        // Closing and then opening all cameras sets and clears each camera's user-enabled flag, in
        // group order.
        QVERIFY(!camera(1)->isEnabledByUser() && !camera(2)->isEnabledByUser());
        g->userOpenAllCameras();
        QVERIFY(camera(1)->isEnabledByUser() && camera(2)->isEnabledByUser());
    }
};

LUMORA_QTEST_MAIN(DisplayGroupTest)
#include "DisplayGroupTest.moc"
