// The command texts for each kind of host, with and without LUMORA_PRO_DIR on the client, and the local
// start of a script from LUMORA_PRO_DIR.

#include "servers/ServerCommands.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QtTest>

using vela::HostKind;

// Registers HostKind with Qt's metatype system so that QTest::addColumn and QFETCH can carry it as
// a data column.
Q_DECLARE_METATYPE(vela::HostKind)

class ServerCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the client's LUMORA_PRO_DIR, where an empty string means unset, and the host
    // kind, followed by the exact start, restart and shut-down texts expected; commandTexts runs
    // once per row.
    void commandTexts_data() {
        QTest::addColumn<QString>("lumoraProDir");
        QTest::addColumn<HostKind>("kind");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("restart");
        QTest::addColumn<QString>("shutdown");

        const QString sudo = QStringLiteral("sudo -S -p '' -i ");
        // The Linux texts never take the client's value: the remote login shell expands the variable.
        for (const QString& dir : {QString(), QStringLiteral("/opt/lumora")}) {
            // The tag only gives the two Linux rows distinct names; both rows expect identical
            // texts.
            const QString tag = dir.isEmpty() ? QStringLiteral("unset") : QStringLiteral("set");
            QTest::addRow("Linux, LUMORA_PRO_DIR %s", qPrintable(tag))
                << dir << HostKind::RemoteLinux
                << sudo + "MELLANOX_RINGBUFF_FACTOR=24 '$LUMORA_PRO_DIR/startCapture.sh' 6700"
                << sudo + "shutdown -r now" << sudo + "shutdown now";
        }
        // With nothing set on the client, the variable reference stays in the text for the Windows
        // shell to expand; the next row expects the client's path written in its place.
        QTest::addRow("Windows, LUMORA_PRO_DIR unset: the remote shell expands it")
            << QString() << HostKind::RemoteWindows << "\"%LUMORA_PRO_DIR%/startCapture.cmd\" 6700"
            << "shutdown /r /t 0"
            << "shutdown /s /t 0";
        QTest::addRow("Windows, LUMORA_PRO_DIR set")
            << "C:/Lumora" << HostKind::RemoteWindows << "\"C:/Lumora/startCapture.cmd\" 6700"
            << "shutdown /r /t 0"
            << "shutdown /s /t 0";
        // Local rows expect the same restart and shut-down texts as Windows; only the start path
        // follows LUMORA_PRO_DIR, and it carries no port argument.
        QTest::addRow("local, LUMORA_PRO_DIR unset")
            << QString() << HostKind::Local << "%LUMORA_PRO_DIR%/startLocalCapture.sh"
            << "shutdown /r /t 0"
            << "shutdown /s /t 0";
        QTest::addRow("local, LUMORA_PRO_DIR set")
            << "/opt/lumora" << HostKind::Local << "/opt/lumora/startLocalCapture.sh"
            << "shutdown /r /t 0"
            << "shutdown /s /t 0";
    }
    void commandTexts() {
        QFETCH(QString, lumoraProDir);
        QFETCH(HostKind, kind);
        QFETCH(QString, start);
        QFETCH(QString, restart);
        QFETCH(QString, shutdown);
        // An empty directory maps to std::nullopt, so the row runs with the variable unset rather
        // than set to an empty string.
        vela::test::TemporaryEnvironment environment;
        environment.set("LUMORA_PRO_DIR",
                        lumoraProDir.isEmpty() ? std::nullopt : std::optional(lumoraProDir.toUtf8()));
        // Port 6700 and factor 24 appear in the Linux text as MELLANOX_RINGBUFF_FACTOR=24 and the
        // final 6700; the Windows start text carries the port but no factor.
        QCOMPARE(vela::serverStartCommand(kind, 6700, 24), start);
        QCOMPARE(vela::restartMachineCommand(kind), restart);
        QCOMPARE(vela::shutdownMachineCommand(kind), shutdown);
    }

    // The script gets the port as its one argument and the ring-buffer factor in its environment.
    void localStartRunsTheScriptDetached() {
        vela::test::TemporaryEnvironment environment;
        const QString record = environment.root() + "/record.txt";
        // The script is placed in the directory the temporary environment provides as
        // LUMORA_PRO_DIR, where the local start looks for it.
        QFile script(environment.lumoraProDir() + "/startLocalCapture.sh");
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Written aside and renamed, so the test never reads a half-written file.
        script.write(
            QStringLiteral(
                "#!/bin/sh\necho \"$# $1 $MELLANOX_RINGBUFF_FACTOR\" > '%1.part' && mv '%1.part' '%1'\n")
                .arg(record)
                .toUtf8());
        script.close();
        // Without the owner-execute bit the script could not be launched directly.
        script.setPermissions(script.permissions() | QFile::ExeOwner);

        // Port 6701 and factor 27 are unique to this test, so the record "1 6701 27" shows one
        // argument, the port as $1, and the factor taken from the environment.
        const vela::LocalStart started = vela::startLocalServerProcess(6701, 27);
        QVERIFY(started.started);
        // started only reports the launch; the detached script writes its record later, so the
        // test polls for up to 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
        QFile written(record);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()).trimmed(), QStringLiteral("1 6701 27"));
    }

    // The fresh environment's directory holds no startLocalCapture.sh, so the launch must report
    // FailedToStart.
    void localStartWithoutScriptFails() {
        vela::test::TemporaryEnvironment environment;
        const vela::LocalStart started = vela::startLocalServerProcess(6702, 18);
        QVERIFY(!started.started);
        QCOMPARE(started.error, QProcess::FailedToStart);
    }
};

LUMORA_QTEST_GUILESS_MAIN(ServerCommandsTest)
#include "ServerCommandsTest.moc"
