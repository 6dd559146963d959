/*
 * Runs a private OpenSSH server for the tests. setUp checks for root, the sshd binary and a free
 * lock, then makes the test user with a random password and an optional sudoers entry, generates
 * an ed25519 host key and starts sshd on a config written into the temporary folder. start returns
 * only once the port answers, and stop sends SIGTERM, killing after five seconds. The restart
 * methods stop the server, change the key or MaxAuthTries and start again, so fingerprint_ and
 * password_ match the running server. Each method reports failure as a non-empty reason text,
 * empty meaning success.
 */
#include "TestSshd.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace vela::test {

namespace {

const char* const kSshd = "/usr/sbin/sshd";
// Written by createUser and deleted by removeUser.
const QString kSudoersEntry = QStringLiteral("/etc/sudoers.d/lumora_ssh_test");

// ok holds only on a normal exit with code 0; output is both streams merged and trimmed.
struct Outcome {
    bool ok = false;
    QString output;
};

// Runs a program to its end; input goes to its standard input. Output of both streams is returned for the
// reason of a failure, so callers never pass a secret on the command line.
Outcome run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        // No process ran, so the output field carries this reason instead.
        return {false, program + QStringLiteral(" did not start")};
    }
    // Closing the write channel gives the program end of input, which chpasswd needs before it
    // finishes.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

QString randomPassword() {
    // 57 characters, leaving out l, I, O, 0 and 1; none is a colon, so the chpasswd line stays
    // unambiguous.
    static const QString alphabet =
        QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 24; ++i) {
        // bounded(n) yields 0 to n-1, so the index is always within the alphabet.
        password += alphabet.at(static_cast<int>(QRandomGenerator::system()->bounded(alphabet.size())));
    }
    return password;
}

} // namespace

TestSshd::TestSshd() = default;

TestSshd::~TestSshd() {
    stop();
    removeUser();
}

QString TestSshd::setUp() {
    // The lock is taken before any user is made, so a second concurrent run returns here and
    // changes nothing.
    if (geteuid() != 0) {
        return QStringLiteral("needs root to create the test user and run sshd");
    }
    if (!QFile::exists(QString::fromLatin1(kSshd))) {
        return QStringLiteral("no %1 (package openssh-server)").arg(QString::fromLatin1(kSshd));
    }
    // A timeout of 0 makes tryLock return at once instead of waiting for the other run.
    if (!lock_.tryLock(0)) {
        return QStringLiteral("another test run uses the test sshd and its user");
    }
    if (!dir_.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    if (QString reason = createUser(); !reason.isEmpty()) {
        return reason;
    }
    if (QString reason = generateKey(); !reason.isEmpty()) {
        return reason;
    }
    return start();
}

QString TestSshd::restartWithNewKey() {
    stop();
    if (QString reason = generateKey(); !reason.isEmpty()) {
        return reason;
    }
    return start();
}

QString TestSshd::restartWithMaxAuthTries(int tries) {
    stop();
    maxAuthTries_ = tries;
    return start();
}

QString TestSshd::createUser() {
    const QString user = QString::fromLatin1(kUser);
    // id fails for an unknown user; useradd -m then makes it with a home folder and /bin/sh.
    if (!run(QStringLiteral("id"), {user}).ok) {
        const Outcome added = run(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("-s"),
                                                              QStringLiteral("/bin/sh"), user});
        if (!added.ok) {
            return QStringLiteral("useradd failed: ") + added.output;
        }
    }
    // Set also when the user already existed, so the destructor deletes that user too.
    userCreated_ = true;
    if (QString reason = setPassword(randomPassword()); !reason.isEmpty()) {
        return reason;
    }
    // The user may run anything as anyone with its password; env_keep lists the session variable
    // names, e.g. one variable A gives Defaults:user env_keep += "A", so sudo keeps them.
    if (QDir(QStringLiteral("/etc/sudoers.d")).exists()) {
        QString rules = user + QStringLiteral(" ALL=(ALL) ALL\n");
        QStringList kept;
        for (const auto& [name, value] : sessionEnvironment_) {
            kept << name;
        }
        if (!kept.isEmpty()) {
            rules +=
                QStringLiteral("Defaults:%1 env_keep += \"%2\"\n").arg(user, kept.join(QLatin1Char(' ')));
        }
        QFile entry(kSudoersEntry);
        if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate) || entry.write(rules.toUtf8()) < 0) {
            return QStringLiteral("cannot write ") + kSudoersEntry;
        }
        entry.close();
        // Mode 0440: readable by owner and group, writable by nobody.
        entry.setPermissions(QFile::ReadOwner | QFile::ReadGroup);
    }
    return {};
}

QString TestSshd::setPassword(const QString& password) {
    // chpasswd reads "user:password" lines: the password runs to the end of its line, colons included.
    const Outcome changed = run(QStringLiteral("chpasswd"), {},
                                (QString::fromLatin1(kUser) + QLatin1Char(':') + password + "\n").toUtf8());
    if (!changed.ok) {
        return QStringLiteral("chpasswd failed: ") + changed.output;
    }
    password_ = password;
    return {};
}

void TestSshd::removeUser() {
    // Only what this run made: a run that found the lock held must leave the other run's user alone.
    if (userCreated_) {
        QFile::remove(kSudoersEntry);
        run(QStringLiteral("userdel"),
            {QStringLiteral("-f"), QStringLiteral("-r"), QString::fromLatin1(kUser)});
        userCreated_ = false;
    }
}

QString TestSshd::generateKey() {
    // A fresh file name per key, host_key_1, host_key_2 and so on, so ssh-keygen never meets an
    // existing file and asks whether to overwrite it.
    keyPath_ = dir_.filePath(QStringLiteral("host_key_%1").arg(++keyGeneration_));
    const Outcome generated = run(QStringLiteral("ssh-keygen"),
                                  {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                   QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyPath_});
    if (!generated.ok) {
        return QStringLiteral("ssh-keygen failed: ") + generated.output;
    }
    const Outcome listed = run(QStringLiteral("ssh-keygen"),
                               {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                                QStringLiteral("-f"), keyPath_ + QStringLiteral(".pub")});
    // ssh-keygen -l prints bits, fingerprint, comment and type separated by spaces; the second
    // field is the SHA256:... fingerprint.
    const QStringList fields = listed.output.split(QLatin1Char(' '));
    if (!listed.ok || fields.size() < 2) {
        return QStringLiteral("no fingerprint of the host key: ") + listed.output;
    }
    fingerprint_ = fields.at(1);
    return {};
}

QString TestSshd::start() {
    // The privilege-separation folder sshd insists on.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    const QString config = dir_.filePath(QStringLiteral("sshd_config"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QStringLiteral("cannot write ") + config;
    }
    // Without an accepted public key, only passwords can log in.
    QString publicKeyAuth = QStringLiteral("PubkeyAuthentication no\nAuthorizedKeysFile none\n");
    if (!publicKey_.isEmpty()) {
        // Read as the test user: the folder (which holds only this and the host keys, themselves 0600) is
        // opened for reading, and sshd's ownership checks of root's temporary folder are off.
        const QString keys = dir_.filePath(QStringLiteral("authorized_keys"));
        QFile keyFile(keys);
        if (!keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || keyFile.write(publicKey_) < 0) {
            return QStringLiteral("cannot write ") + keys;
        }
        keyFile.close();
        keyFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther);
        publicKeyAuth =
            QStringLiteral("PubkeyAuthentication yes\nAuthorizedKeysFile %1\nStrictModes no\n").arg(keys);
    }
    QString setEnv;
    // Each pair becomes a SetEnv line, so every session sees those variables.
    for (const auto& [name, value] : sessionEnvironment_) {
        setEnv += QStringLiteral("SetEnv %1=%2\n").arg(name, value);
    }
    // A count of 0 writes no line and leaves sshd's default, which is how
    // restartWithMaxAuthTries(0) resets it.
    if (maxAuthTries_ > 0) {
        setEnv += QStringLiteral("MaxAuthTries %1\n").arg(maxAuthTries_);
    }
    // Only kUser may log in, on kHost port 22, by password or the key above; PAM and
    // keyboard-interactive are off so the password is checked directly.
    file.write(QStringLiteral("ListenAddress %1:22\n"
                              "HostKey %2\n"
                              "PidFile %3\n"
                              "PasswordAuthentication yes\n"
                              "KbdInteractiveAuthentication no\n"
                              "UsePAM no\n"
                              "PermitRootLogin no\n"
                              "AllowUsers %4\n")
                   .arg(QString::fromLatin1(kHost), keyPath_, dir_.filePath(QStringLiteral("sshd.pid")),
                        QString::fromLatin1(kUser))
                   .toUtf8() +
               publicKeyAuth.toUtf8() + setEnv.toUtf8());
    file.close();

    // -D keeps sshd in the foreground as this child process and -e sends its log to stderr, which
    // is forwarded to the test output.
    sshd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sshd_.start(QString::fromLatin1(kSshd),
                {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
    if (!sshd_.waitForStarted(5000)) {
        return QStringLiteral("sshd did not start");
    }
    // Up to 100 probes of at most 100 ms each plus a 50 ms pause, about 15 seconds in all.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A process that already ended cannot start listening later, so waiting longer is
        // pointless.
        if (sshd_.state() != QProcess::Running) {
            return QStringLiteral("sshd ended at once (is 127.0.0.2:22 taken?)");
        }
        QTcpSocket probe;
        probe.connectToHost(QString::fromLatin1(kHost), 22);
        if (probe.waitForConnected(100)) {
            return {};
        }
        QThread::msleep(50);
    }
    // Ends the unresponsive sshd so no stray server is left behind.
    stop();
    return QStringLiteral("sshd does not accept connections on 127.0.0.2:22");
}

void TestSshd::stop() {
    // Returns at once when nothing runs, so stop may be called repeatedly and before any start.
    if (sshd_.state() == QProcess::NotRunning) {
        return;
    }
    const auto pid = static_cast<pid_t>(sshd_.processId());
    // SIGTERM first lets sshd end in order; the hard kill comes only after five seconds without
    // exit.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
    }
    if (!sshd_.waitForFinished(5000)) {
        sshd_.kill();
        sshd_.waitForFinished(5000);
    }
}

} // namespace vela::test
