// The graph toolkit's object list and its item model: the model checked by Qt's own tester while the list
// changes, and read from QML the way the client's views read it.

#include "platform/graph/ObjectList.h"
#include "platform/graph/ObjectListModel.h"

#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

using platform::graph::kItemDataRole;
using platform::graph::ObjectList;
using platform::graph::ObjectListModel;

namespace {

// Hands the model to QML through an invokable, the way that makes a parentless result QML's to delete.
class ModelSource : public QObject {
    Q_OBJECT
public:
    explicit ModelSource(ObjectList<QObject>& list) : list_(list) {}
    Q_INVOKABLE QObject* model() { return list_.model(); }

private:
    ObjectList<QObject>& list_;
};

std::vector<std::unique_ptr<QObject>> makeObjects(int count) {
    std::vector<std::unique_ptr<QObject>> objects;
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<QObject>());
        objects.back()->setObjectName(QString("o%1").arg(i));
    }
    return objects;
}

QStringList names(const ObjectList<QObject>& list) {
    QStringList result;
    for (QObject* object : list) {
        result << object->objectName();
    }
    return result;
}

QStringList modelNames(QAbstractItemModel& model) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        result << model.data(model.index(row, 0), kItemDataRole).value<QObject*>()->objectName();
    }
    return result;
}

} // namespace

class ObjectListTest : public QObject {
    Q_OBJECT

private slots:
    // Every change goes through Qt's model tester (fatal on any inconsistent signal or index) and the list,
    // its iteration and the model's rows agree after each step.
    void modelFollowsTheList() {
        auto objects = makeObjects(4);
        ObjectList<QObject> list;
        list.append(objects[0].get()); // before the model exists: no signals, but the row is there later
        ObjectListModel* model = list.model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy length(model, &ObjectListModel::lengthChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);

        list.append(objects[2].get());
        QVERIFY(list.insert(1, objects[1].get()));
        QVERIFY(list.insert(3, objects[3].get())); // at size(): the end
        QCOMPARE(names(list), QStringList({"o0", "o1", "o2", "o3"}));
        QCOMPARE(modelNames(*model), names(list));
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        QCOMPARE(inserted.at(2).at(1).toInt(), 3);
        QCOMPARE(model->property("length").toInt(), 4);

        QVERIFY(list.remove(objects[1].get()));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(modelNames(*model), QStringList({"o0", "o2", "o3"}));
        QCOMPARE(list.indexOf(objects[3].get()), 2);
        QVERIFY(!list.contains(objects[1].get()));
        QCOMPARE(list.at(1), objects[2].get());

        list.clear();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(list.isEmpty());
        QCOMPARE(length.count(), 5); // one per append, insert, remove and clear
        QCOMPARE(model->property("length").toInt(), 0);
        list.clear(); // an empty list stays quiet
        QCOMPARE(length.count(), 5);
    }

    // What the list refuses leaves it and its model untouched.
    void refusedChangesLeaveTheListAlone() {
        auto objects = makeObjects(2);
        ObjectList<QObject> list;
        list.append(objects[0].get());
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy length(list.model(), &ObjectListModel::lengthChanged);

        list.append(nullptr);
        QVERIFY(!list.insert(0, nullptr));
        QVERIFY(!list.insert(-1, objects[1].get()));
        QVERIFY(!list.insert(2, objects[1].get()));
        QVERIFY(!list.remove(objects[1].get()));
        QVERIFY(!list.remove(nullptr));
        QCOMPARE(list.at(1), nullptr);
        QCOMPARE(list.at(-1), nullptr);
        QCOMPARE(list.indexOf(objects[1].get()), -1);
        QCOMPARE(names(list), QStringList({"o0"}));
        QCOMPARE(length.count(), 0);
        QVERIFY(!list.model()->data(list.model()->index(0, 0), Qt::DisplayRole).isValid());
    }

    // An object held twice is removed everywhere, so no row keeps a pointer its owner may delete next.
    void removeTakesEveryOccurrence() {
        auto objects = makeObjects(2);
        ObjectList<QObject> list;
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.append(objects[0].get());
        list.append(objects[1].get());
        list.append(objects[0].get());
        QVERIFY(list.remove(objects[0].get()));
        QCOMPARE(names(list), QStringList({"o1"}));
    }

    // A layout change brackets a removal; views get the layout signals, and the row signals inside.
    void layoutChangeIsAnnounced() {
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
        auto objects = makeObjects(3);
        ObjectList<QObject> list;
        for (auto& object : objects) {
            list.append(object.get());
        }
        list.beginLayoutChange(); // without a model: nothing to tell
        list.endLayoutChange();
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy before(list.model(), &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy after(list.model(), &QAbstractItemModel::layoutChanged);
        list.beginLayoutChange();
        QCOMPARE(before.count(), 1);
        list.remove(objects[0].get());
        list.endLayoutChange();
        QCOMPARE(after.count(), 1);
        QCOMPARE(modelNames(*list.model()), QStringList({"o1", "o2"}));
    }

    // The client's views read the model from a Repeater: one delegate per row with the row's object as
    // `itemData` (role 257), the count following `length`, and the engine never deleting the model even
    // when it came through an invokable and nothing in QML refers to it any more.
    void qmlRepeaterReadsTheItems() {
        QCOMPARE(kItemDataRole, 257);
        auto objects = makeObjects(3);
        ObjectList<QObject> list;
        list.append(objects[0].get());
        list.append(objects[1].get());
        QCOMPARE(list.model()->roleNames().value(257), QByteArray("itemData"));

        ModelSource source(list);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("source", &source);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick 2.15
            Item {
                property var listModel: source.model()
                property int length: listModel.length
                property int lengthChanges: 0
                onLengthChanged: ++lengthChanges
                function names() {
                    var result = [];
                    for (var i = 0; i < repeater.count; ++i)
                        result.push(repeater.itemAt(i).item.objectName + "/" + repeater.itemAt(i).byModel.objectName);
                    return result.join(",");
                }
                function forget() { listModel = null; repeater.model = null; }
                Repeater {
                    id: repeater
                    model: listModel
                    delegate: Item { property var item: itemData; property var byModel: model.itemData }
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("length").toInt(), 2);
        root->setProperty("lengthChanges", 0); // count from here, not the first binding

        auto qmlNames = [&] {
            QVariant result;
            QMetaObject::invokeMethod(root.get(), "names", Q_RETURN_ARG(QVariant, result));
            return result.toString();
        };
        QCOMPARE(qmlNames(), QString("o0/o0,o1/o1"));
        QVERIFY(list.insert(1, objects[2].get()));
        QCOMPARE(qmlNames(), QString("o0/o0,o2/o2,o1/o1"));
        QCOMPARE(root->property("length").toInt(), 3);
        list.remove(objects[0].get());
        QCOMPARE(qmlNames(), QString("o2/o2,o1/o1"));
        QCOMPARE(root->property("lengthChanges").toInt(), 2);

        QPointer<ObjectListModel> model = list.model();
        QCOMPARE(QQmlEngine::objectOwnership(model), QQmlEngine::CppOwnership);
        QMetaObject::invokeMethod(root.get(), "forget");
        root.reset();
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 2);
    }
};

LUMORA_QTEST_MAIN(ObjectListTest)

#include "ObjectListTest.moc"
