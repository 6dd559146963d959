// Programs the client starts and does not wait for: what the program gets (session, environment, output),
// what the caller learns, and that no ended program stays behind as a zombie.
#include "files/DetachedProcess.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Children of this process that have ended and were never reaped.
int zombieChildren() {
    int zombies = 0;
    const QString parent = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces, the fields after its ")" do not.
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields.at(0) == QLatin1String("Z") && fields.at(1) == parent) {
            ++zombies;
        }
    }
    return zombies;
}

QString readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

class DetachedProcessTest : public QObject {
    Q_OBJECT

private slots:
    // Its own session (its session id is its pid), exactly the environment given, output discarded.
    void theProgramGetsItsSessionEnvironmentAndOutput() {
        vela::test::TemporaryEnvironment environment;
        const QString record = environment.root() + "/record.txt";
        const QString script = QStringLiteral("echo \"$$ $(cut -d' ' -f6 /proc/$$/stat) $LUMORA_GIVEN"
                                              " ${HOME:-no-home} $(readlink /proc/$$/fd/1)\" > '%1.part'"
                                              " && mv '%1.part' '%1'")
                                   .arg(record);
        QVERIFY(vela::startDetachedProcess(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
            {QStringLiteral("LUMORA_GIVEN=given value"), QStringLiteral("PATH=/usr/bin:/bin")},
            vela::DetachedOutput::Discard));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        const QStringList fields = readWhole(record).split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(1), fields.at(0));
        QCOMPARE(fields.mid(2, 2).join(QLatin1Char(' ')), QStringLiteral("given value"));
        QCOMPARE(fields.at(4), QStringLiteral("no-home"));
        QCOMPARE(fields.at(5), QStringLiteral("/dev/null"));
    }

    void aProgramThatCannotRunIsReported() {
        vela::test::TemporaryEnvironment environment;
        const QString notExecutable = environment.root() + "/plain.sh";
        QFile file(notExecutable);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        for (const QString& program :
             {environment.root() + "/missing.sh", notExecutable, QStringLiteral("lumora-no-such-program")}) {
            QVERIFY2(!vela::startDetachedProcess(program, {}, {}, vela::DetachedOutput::Discard),
                     qPrintable(program));
        }
        QVERIFY(vela::startDetachedProcess(QStringLiteral("true"), {}, {QStringLiteral("PATH=/usr/bin:/bin")},
                                           vela::DetachedOutput::Discard));
    }

    // Many starts in a row while four threads allocate and free without pause, as a client's threads do:
    // every start returns, and every program that ended is reaped.
    void startsReturnWhileOtherThreadsAllocateAndLeaveNoZombies() {
        std::atomic<bool> stop{false};
        std::vector<std::thread> allocators;
        for (int t = 0; t < 4; ++t) {
            allocators.emplace_back([&stop] {
                while (!stop.load(std::memory_order_relaxed)) {
                    std::vector<std::vector<char>> blocks(64);
                    for (std::size_t i = 0; i < blocks.size(); ++i) {
                        blocks[i].resize(16 + i * 24);
                    }
                }
            });
        }
        int started = 0;
        for (int i = 0; i < 200; ++i) {
            started +=
                vela::startDetachedProcess(QStringLiteral("/bin/true"), {}, {}, vela::DetachedOutput::Discard)
                    ? 1
                    : 0;
        }
        stop = true;
        for (std::thread& thread : allocators) {
            thread.join();
        }
        QCOMPARE(started, 200);
        QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), 0, 10000);
    }
};

LUMORA_QTEST_MAIN(DetachedProcessTest)
#include "DetachedProcessTest.moc"
