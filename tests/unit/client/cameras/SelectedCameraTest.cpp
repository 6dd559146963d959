// The selected camera and its parameter tree, on camera objects of a server object that reaches no network:
// categories placed in passes whatever their order in the list, parameters without a category and
// categories without a parent, the model as QAbstractItemModelTester checks it, and the selection following
// its camera (list updates, closing, removal, destruction, another selection).

#include "cameras/SelectedCamera.h"

#include "app/Registration.h"

#include "../servers/ServerTestSupport.h"
#include "ParameterRecords.h"
#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::CameraParameterTree;
using vela::CQmlCameraParameter;
using vela::SelectedCamera;
using Record = tessel::CAMERA_PARAMETER;

namespace {

const QString kPrefix = QStringLiteral("error [server:127.0.0.2] [camera:00000042] ");

Record category(const char* name, const char* parentCategory) {
    Record record = vela::test::parameterRecord(name, ParamTypeCategory);
    GeneralUtility::CopyStringToCharArray(name, record.displayName);
    GeneralUtility::CopyStringToCharArray(parentCategory, record.category);
    return record;
}

Record feature(const char* name, const char* inCategory) {
    Record record = vela::test::parameterRecord(name, ParamTypeUInt32, 5);
    GeneralUtility::CopyStringToCharArray(name, record.displayName);
    GeneralUtility::CopyStringToCharArray(inCategory, record.category);
    return record;
}

QString nameAt(const CameraParameterTree& tree, const QModelIndex& index) {
    auto* parameter = tree.data(index, Qt::DisplayRole).value<CQmlCameraParameter*>();
    return parameter != nullptr ? parameter->name() : QString();
}

// The tree as "name(children...)" from the root down.
QString outline(const CameraParameterTree& tree, const QModelIndex& parent = QModelIndex()) {
    QStringList children;
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex child = tree.index(row, 0, parent);
        const QString below = outline(tree, child);
        children << nameAt(tree, child) +
                        (below.isEmpty() ? QString() : QLatin1Char('(') + below + QLatin1Char(')'));
    }
    return children.join(QLatin1Char(' '));
}

} // namespace

class SelectedCameraTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<vela::Server> server_;
    Camera* camera_ = nullptr; // children of server_
    Camera* other_ = nullptr;
    std::unique_ptr<SelectedCamera> selected_;
    std::unique_ptr<QAbstractItemModelTester> tester_;

    CameraParameterTree& tree() { return *selected_->selectedCameraParameterTree(); }

    static void listArrives(Camera* camera, const QList<Record>& records) {
        camera->fullParameterListReplyRecv(records, CQmlCameraParameter::NO_BROADCAST);
    }

    // Root, then A1 (under A) before A (under Root), with a feature in each and one at the top.
    static QList<Record> nestedList() {
        return {category("Root", ""),        category("A1", "A"),   feature("Gain", "A1"),
                category("A", "Root"),       feature("Width", "A"), feature("Height", "A"),
                feature("DeviceId", "Root"), category("B", "Root")};
    }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        server_ = model_->makeServer();
        camera_ = new Camera(model_->context(), 42, server_.get());
        other_ = new Camera(model_->context(), 43, server_.get());
        server_->addCamera(camera_);
        server_->addCamera(other_);
        selected_ = std::make_unique<SelectedCamera>();
        tester_ = std::make_unique<QAbstractItemModelTester>(
            &tree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model_->takeLines();
    }

    void cleanup() {
        tester_.reset();
        selected_.reset();
        server_.reset();
        model_.reset();
    }

    void categoriesArePlacedInPasses() {
        selected_->setCamera(camera_);
        QCOMPARE(tree().rowCount(), 0); // built with the next list only
        listArrives(camera_, nestedList());
        QCOMPARE(outline(tree()), QStringLiteral("A(A1(Gain) Width Height) B DeviceId"));
        QVERIFY(model_->takeLines().isEmpty());

        const QModelIndex a = tree().index(0, 0);
        const QModelIndex a1 = tree().index(0, 0, a);
        const QModelIndex gain = tree().index(0, 0, a1);
        QCOMPARE(tree().depth(tree().rootIndex()), 0);
        QCOMPARE(tree().depth(a), 0);
        QCOMPARE(tree().depth(a1), 1);
        QCOMPARE(tree().depth(gain), 2);
        QCOMPARE(tree().parent(gain), a1);
        QCOMPARE(tree().parent(a), QModelIndex());
        QCOMPARE(tree().columnCount(), 1);
        QVERIFY(!tree().index(5, 0).isValid());
        QVERIFY(!tree().index(0, 1).isValid());
        for (const int role : {int{Qt::DecorationRole}, int{Qt::EditRole}, int{Qt::UserRole} + 1}) {
            QVERIFY(!tree().data(gain, role).isValid());
        }
        QVERIFY(!tree().data(QModelIndex(), Qt::DisplayRole).isValid());
        // A view that shows text reads the display name.
        QCOMPARE(tree().data(gain, Qt::DisplayRole).toString(), QStringLiteral("Gain"));
        QVERIFY(!tree().setData(gain, QVariant(3), Qt::DisplayRole));
    }

    void incompleteLists() {
        struct Case {
            const char* name;
            QList<Record> records;
            QString outline;
            QStringList logged;
        };
        const Case cases[] = {
            {"feature without its category",
             {category("Root", ""), category("A", "Root"), feature("Lost", "Nowhere"), feature("Width", "A")},
             QStringLiteral("A(Width)"),
             {kPrefix + QStringLiteral("Failed to find category 'Nowhere' for parameter 'Lost'")}},
            {"category without its parent",
             {category("Root", ""), category("A", "Root"), category("Orphan", "Missing"),
              feature("Width", "A")},
             QString(),
             {kPrefix + QStringLiteral("Failed to populate parameter categories")}},
            // The top categories still hang below the root when the list does not name it.
            {"no root category",
             {category("A", "Root"), feature("Width", "A")},
             QStringLiteral("A(Width)"),
             {}},
            // As a server lists them: no category records, only the category text of each parameter.
            {"server list without categories",
             {feature("Gain", "Analog Control"), feature("Width", "Image Format"), feature("Loose", ""),
              feature("Height", "Image Format")},
             QStringLiteral("Analog Control(Gain) Image Format(Width Height) Loose"),
             {}},
            {"empty list", {}, QString(), {}},
        };
        selected_->setCamera(camera_);
        for (const Case& test : cases) {
            listArrives(camera_, nestedList());
            model_->takeLines();
            listArrives(camera_, test.records);
            QVERIFY2(outline(tree()) == test.outline, test.name);
            QVERIFY2(model_->takeLines() == test.logged, test.name);
        }
    }

    // The tree goes before the parameter objects it points to, and comes back with the new ones.
    void listUpdatesClearAndRebuild() {
        selected_->setCamera(camera_);
        listArrives(camera_, nestedList());
        QSignalSpy resets(&tree(), &CameraParameterTree::modelReset);
        int rowsWhenAboutToUpdate = -1;
        connect(camera_, &Camera::parameterListAboutToUpdate, this,
                [&] { rowsWhenAboutToUpdate = tree().rowCount(); });
        listArrives(camera_, {category("Root", ""), category("C", "Root")});
        // Connected after the selection, so it ran after the tree was cleared.
        QCOMPARE(rowsWhenAboutToUpdate, 0);
        QCOMPARE(outline(tree()), QStringLiteral("C"));
        QVERIFY(resets.count() >= 2);
    }

    void selection() {
        QSignalSpy changed(selected_.get(), &SelectedCamera::selectedCameraChanged);
        selected_->setCamera(camera_);
        selected_->setCamera(camera_);
        QCOMPARE(changed.count(), 1);
        QVERIFY(camera_->isSelected());
        QCOMPARE(selected_->property("camera").value<Camera*>(), camera_);
        listArrives(camera_, nestedList());

        // Another camera: the old one is let go with its parameter objects, and its updates no longer reach
        // the tree, which waits for the new camera's list.
        selected_->setCamera(other_);
        QCOMPARE(changed.count(), 2);
        QVERIFY(!camera_->isSelected());
        QVERIFY(other_->isSelected());
        QCOMPARE(tree().rowCount(), 0);
        listArrives(camera_, {category("Root", ""), category("Z", "Root")});
        QCOMPARE(tree().rowCount(), 0);
        listArrives(other_, {category("Root", ""), category("C", "Root")});
        QCOMPARE(outline(tree()), QStringLiteral("C"));
        // The old camera reopening sends its list again: the tree of the camera selected now stays.
        listArrives(camera_, nestedList());
        QCOMPARE(outline(tree()), QStringLiteral("C"));

        selected_->reset();
        QCOMPARE(changed.count(), 3);
        QCOMPARE(selected_->camera(), nullptr);
        QVERIFY(!other_->isSelected());
    }

    void closingEndsTheSelection() {
        selected_->setCamera(camera_);
        listArrives(camera_, nestedList());
        camera_->status()->setState(vela::CameraStatus::CameraOpened);
        QSignalSpy changed(selected_.get(), &SelectedCamera::selectedCameraChanged);
        camera_->status()->setState(vela::CameraStatus::CameraClosed);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(selected_->camera(), nullptr);
        QVERIFY(!camera_->isSelected());
        QCOMPARE(tree().rowCount(), 0);
    }

    void removalEndsTheSelection() {
        selected_->setCamera(camera_);
        listArrives(camera_, nestedList());
        selected_->camerasRemoved({other_});
        QCOMPARE(selected_->camera(), camera_);
        selected_->camerasRemoved({other_, camera_});
        QCOMPARE(selected_->camera(), nullptr);
        QVERIFY(!camera_->isSelected());
        // The removed camera's parameter objects are about to go: the tree lets go of them.
        QCOMPARE(tree().rowCount(), 0);
    }

    void destroyedCameraLeavesNothingBehind() {
        selected_->setCamera(camera_);
        listArrives(camera_, nestedList());
        QSignalSpy changed(selected_.get(), &SelectedCamera::selectedCameraChanged);
        delete camera_;
        QCOMPARE(selected_->camera(), nullptr);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(tree().rowCount(), 0);
    }
};

LUMORA_QTEST_MAIN(SelectedCameraTest)
#include "SelectedCameraTest.moc"
