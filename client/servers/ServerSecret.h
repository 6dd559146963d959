#pragma once
// The SSH password of one server. It never goes into systemInfo.json: it lives in the desktop's secret store
// (the Secret Service, through QtKeychain) under the entry "<user>@<address>" of the service "LumoraPro".
// Without a secret store the password the operator typed is kept for this run only, and the next run asks
// for it again (a host that accepts the operator's SSH key needs none); one an older file held stays there.
//
// Owned by its Server (a Qt child); GUI thread only. Store jobs are not owned: they finish on their own and
// report back only while this object exists.

#include <QObject>
#include <QString>
#include <QTimer>

namespace vela {

class Server;

class ServerSecret : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "LumoraPro";
    // How long a server waits for the store before it connects without a stored password.
    static constexpr int kLoadTimeoutMs = 5000;
    // How long the exit waits for the store to answer the store requests still running.
    static constexpr int kStoreTimeoutMs = 5000;

    explicit ServerSecret(Server& server);

    // The entry of the secret store for the server's SSH login.
    QString entryName() const;

    // Asks the store for the password of a remote server that has none yet; `loaded` follows (also when the
    // store has none or cannot be reached, and at the latest after kLoadTimeoutMs).
    void load();
    bool isLoading() const { return loading_; }

    // The password held now was typed by the operator or read from an old entry of the file: the next
    // save hands it to the store.
    void markForStore() { pending_ = true; }
    bool isPendingStore() const { return pending_; }
    // Called at each save. A password waiting for the store is handed to it; when no store is reachable,
    // the log says once where the password is kept.
    void storeIfPending();
    bool isStoring() const { return storing_; }

    // The password as an older systemInfo.json held it ("auth"). It is written back to the file until the
    // store has the password, so that a store that fails, or is not waited for, loses nothing.
    void keepFileCopy(const QString& password) { fileCopy_ = password; }
    const QString& fileCopy() const { return fileCopy_; }

signals:
    void loaded();
    // A store request answered: `stored` when the store has the password, the file copy then dropped.
    void storeFinished(bool stored);

private:
    void finishLoading();

    Server& server_;
    bool loading_ = false;
    bool pending_ = false;
    bool storing_ = false;
    bool warnedNoStore_ = false;
    QString fileCopy_;
    QTimer loadTimeout_;
};

} // namespace vela
