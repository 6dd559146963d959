#include "servers/ServerSecret.h"

#include "servers/Server.h"
#include "servers/ServerInfo.h"

#include <qt5keychain/keychain.h>

namespace vela {

ServerSecret::ServerSecret(Server& server) : QObject(&server), server_(server) {
    loadTimeout_.setSingleShot(true);
    loadTimeout_.setInterval(kLoadTimeoutMs);
    connect(&loadTimeout_, &QTimer::timeout, this, &ServerSecret::finishLoading);
}

QString ServerSecret::entryName() const {
    const ServerInfo* info = server_.info();
    return info->username() + QLatin1Char('@') + info->ip();
}

void ServerSecret::load() {
    const ServerInfo* info = server_.info();
    if (loading_ || info->hasPassword() || info->isLocal() || info->hostAddress().isNull()) {
        return;
    }
    loading_ = true;
    loadTimeout_.start();
    // Never a plain-text fallback: without a secret store the password is simply not there. The job has no
    // parent and deletes itself once the store has answered: the store's callback refers to it, so it must
    // not go with this object (a server deleted during a look-up); its answer then reaches nobody.
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entryName());
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        // A password the operator typed in the meantime wins.
        if (loading_ && read->error() == QKeychain::NoError && !server_.info()->hasPassword()) {
            server_.info()->setPassword(read->textData());
        } else if (read->error() != QKeychain::NoError && read->error() != QKeychain::EntryNotFound &&
                   read->error() != QKeychain::NoBackendAvailable) {
            server_.log(LogLevel::Debug, "SSH password not read from the secret store: {}",
                        read->errorString());
        }
        finishLoading();
    });
    job->start();
}

void ServerSecret::finishLoading() {
    if (!loading_) {
        return;
    }
    loading_ = false;
    loadTimeout_.stop();
    emit loaded();
}

void ServerSecret::storeIfPending() {
    const ServerInfo* info = server_.info();
    if (!pending_ || storing_ || !info->hasPassword()) {
        return;
    }
    storing_ = true;
    // Parentless and self-deleting, as the read above.
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entryName());
    job->setTextData(info->password());
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        storing_ = false;
        if (finished->error() == QKeychain::NoError) {
            pending_ = false;
            fileCopy_.clear();
            server_.log(LogLevel::Info, "SSH password kept in the secret store");
            emit storeFinished(true);
            return;
        }
        if (!warnedNoStore_) {
            warnedNoStore_ = true;
            if (fileCopy_.isEmpty()) {
                server_.log(LogLevel::Warning,
                            "No secret store available ({}): the SSH password is kept for this run only and "
                            "asked again at the next start",
                            finished->errorString());
            } else {
                server_.log(LogLevel::Warning,
                            "No secret store available ({}): the SSH password stays in the system "
                            "configuration file until a secret store takes it",
                            finished->errorString());
            }
        }
        emit storeFinished(false);
    });
    job->start();
}

} // namespace vela
