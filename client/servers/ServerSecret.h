#pragma once
// The SSH password of one server. It never goes into systemInfo.json: it lives in the desktop's secret store
// (the Secret Service, through QtKeychain) under the entry "<user>@<address>" of the service "LumoraPro".
// Without a secret store the password the operator typed is kept for this run only, and the next run asks
// for it again (a host that accepts the operator's SSH key needs none).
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
    // the log says once that the password is kept for this run only.
    void storeIfPending();

signals:
    void loaded();

private:
    void finishLoading();

    Server& server_;
    bool loading_ = false;
    bool pending_ = false;
    bool storing_ = false;
    bool warnedNoStore_ = false;
    QTimer loadTimeout_;
};

} // namespace vela
