// The one rule for names that become folders or files (takes, captures, projects, camera aliases, export
// folders): what it refuses, why, and the hint the name fields show.

#include "takes/FolderNameRule.h"
#include "TestEnvironment.h"
#include "takes/ExportNames.h"

#include <QtTest>

class FolderNameRuleTest : public QObject {
    Q_OBJECT

private slots:
    void names_data() {
        QTest::addColumn<QString>("name");
        // Empty when the name is accepted, else the reason the logs give.
        QTest::addColumn<QString>("reason");
        const QString dots = QStringLiteral("\".\" and \"..\" are not folder names");
        const QString separator = QStringLiteral("it holds a path separator");
        const QString control = QStringLiteral("it holds a control character");
        QTest::newRow("plain") << "walk_take1"
                               << "";
        QTest::newRow("empty: the project chooses") << ""
                                                    << "";
        QTest::newRow("blanks inside") << "slow walk"
                                       << "";
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Früh läuft") << "";
        QTest::newRow("leading dot") << ".hidden"
                                     << "";
        QTest::newRow("three dots") << "..."
                                    << "";
        QTest::newRow("dots inside") << "walk.v2..final"
                                     << "";
        QTest::newRow("dot") << "." << dots;
        QTest::newRow("dot dot") << ".." << dots;
        QTest::newRow("slash") << "walk/run" << separator;
        QTest::newRow("leading slash") << "/tmp" << separator;
        QTest::newRow("parent path") << "../up" << separator;
        QTest::newRow("backslash") << "walk\\run" << separator;
        QTest::newRow("tab") << "walk\trun" << control;
        QTest::newRow("newline") << "walk\n" << control;
        QTest::newRow("nul") << QString(QChar(0)) << control;
        QTest::newRow("delete") << QStringLiteral("walk\x7f") << control;
        QTest::newRow("C1 next line") << QString::fromUtf16(u"walk\u0085") << control;
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QCOMPARE(vela::FolderNameRule::isSafeName(name), reason.isEmpty());
        QCOMPARE(vela::unsafeFolderNameReason(name).value_or(QString()), reason);
    }

    // The line under a refused name field names every refused kind.
    void hint() {
        QCOMPARE(vela::FolderNameRule::hint(),
                 QStringLiteral("A name may not hold / \\ . .. or control characters"));
    }
};

LUMORA_QTEST_GUILESS_MAIN(FolderNameRuleTest)
#include "FolderNameRuleTest.moc"
