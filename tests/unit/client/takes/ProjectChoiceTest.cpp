// The one project every tab shows, through a real record database under a temporary HOME: at start it is the
// last project restored from the previous exit, a project loaded or created becomes it, a loaded one can be
// chosen, and unloading or deleting it hands the choice to the most recently loaded one left.

#include "takes/ProjectChoice.h"
#include "app/Registration.h"
#include "files/ClientFiles.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"

#include "../servers/ServerTestSupport.h"

#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::ProjectChoice;
using vela::RecordDatabase;
using vela::RecordProject;

namespace {

QString chosenName(const ProjectChoice& choice) {
    return choice.project() != nullptr ? choice.project()->name() : QStringLiteral("(none)");
}

} // namespace

class ProjectChoiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;

    std::unique_ptr<RecordDatabase> open() { return std::make_unique<RecordDatabase>(model_->context()); }
    static void disposeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(vela::appDataDir().path().startsWith(QDir::homePath() + "/."));
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        QVERIFY(QDir(vela::appDataDir().path()).removeRecursively());
    }

    void cleanup() {
        disposeDeferred();
        model_.reset();
    }

    // After a restart the projects loaded at the last exit are back, and the last of them is the choice at
    // once: the Recording and Playback tabs need no second choice of what the Project tab shows loaded.
    void restartChoosesTheRestoredProject() {
        auto db = open();
        QVERIFY(db->userAddNewProject(QStringLiteral("demo0")));
        QVERIFY(db->userAddNewProject(QStringLiteral("demo1")));
        db.reset();
        disposeDeferred();

        db = open();
        QCOMPARE(db->loadedProjects().size(), 2);
        ProjectChoice choice(db.get());
        QCOMPARE(chosenName(choice), QStringLiteral("demo1"));

        // Nothing loaded, nothing chosen.
        QDir(vela::appDataDir().path()).removeRecursively();
        auto empty = open();
        ProjectChoice none(empty.get());
        QVERIFY(none.project() == nullptr);
    }

    // What the operator does, in turn, and the project chosen after each step.
    void followsTheOperator() {
        auto db = open();
        ProjectChoice choice(db.get());
        QSignalSpy changed(&choice, &ProjectChoice::projectChanged);
        QVERIFY(choice.project() == nullptr);

        QVERIFY(db->userAddNewProject(QStringLiteral("A"))); // created on the Project tab
        QCOMPARE(chosenName(choice), QStringLiteral("A"));
        QVERIFY(db->userAddNewProject(QStringLiteral("B")));
        QCOMPARE(chosenName(choice), QStringLiteral("B"));
        RecordProject* a = db->loadedProjects().at(0);

        choice.setProject(a); // chosen on the Recording or Playback tab
        QCOMPARE(chosenName(choice), QStringLiteral("A"));
        choice.setProject(nullptr); // no choice: it stays
        QCOMPARE(chosenName(choice), QStringLiteral("A"));
        QCOMPARE(changed.count(), 3);

        // Unloading another project leaves the choice; unloading the chosen one hands it on.
        db->userUnloadProject(db->loadedProjects().at(1));
        QCOMPARE(chosenName(choice), QStringLiteral("A"));
        db->userLoadProject(QStringLiteral("B")); // loaded again: chosen
        QCOMPARE(chosenName(choice), QStringLiteral("B"));
        db->userUnloadProject(db->loadedProjects().at(1));
        QCOMPARE(chosenName(choice), QStringLiteral("A"));
        // Loaded by choosing its name on the Recording tab.
        QCOMPARE(db->userGetProjectLoadIfNeeded(QStringLiteral("B"))->name(), QStringLiteral("B"));
        QCOMPARE(chosenName(choice), QStringLiteral("B"));
        db->userDeleteProject(db->loadedProjects().at(1));
        QCOMPARE(chosenName(choice), QStringLiteral("A"));
        db->userUnloadProject(db->loadedProjects().at(0));
        QVERIFY(choice.project() == nullptr);
        disposeDeferred();
        QVERIFY(choice.project() == nullptr);
    }
};

LUMORA_QTEST_MAIN(ProjectChoiceTest)
#include "ProjectChoiceTest.moc"
