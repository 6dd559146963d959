/*
 * Runs a RemoteServerClient on its own QThread so a test can drive it only through this object's
 * signals. The constructor creates the client and moves it to thread_. It then wires each *Send
 * signal to the matching client slot, and each reply signal to a lambda that appends a text to
 * events or stores the payload in a public field. A test emits a *Send signal, then waits on
 * events or count(). The thread starts only after every connection exists, and the destructor
 * stops it, which also deletes the client.
 */
#pragma once
// A RemoteServerClient as a server session holds it: moved to a request thread of its own and driven only by
// queued signals, with every answer recorded on this (the test's) thread in the order it arrived.

#include "RemoteServerClient.h"
#include "app/Registration.h"

#include "tessel/TextField.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vela::test {

class ClientOnThread : public QObject {
    Q_OBJECT
public:
    struct CameraAnswer {
        bool success = false;
        int parameterCount = 0;
        std::vector<std::string> invalid;
        // Counts the replies for this serial; the other fields keep only the latest reply.
        int times = 0;
    };

    ClientOnThread() {
        // Runs before any connection is made and before the thread starts.
        registerMetaTypes();
        client_ = new RemoteServerClient; // deleted on the request thread when it finishes
        client_->moveToThread(&thread_);
        // Ties the client's deletion to the thread's end, so the quit and wait in the destructor
        // delete it on the request thread.
        connect(&thread_, &QThread::finished, client_, &QObject::deleteLater);

        // The sender and receiver live on different threads, so these connections are queued: an
        // emit returns at once and the slot runs later on the request thread.
        connect(this, &ClientOnThread::connectionRequestSend, client_,
                &RemoteServerClient::connectionRequest);
        connect(this, &ClientOnThread::updateSystemStatusRequestSend, client_,
                &RemoteServerClient::updateSystemStatusRequest);
        connect(this, &ClientOnThread::broadcastParametersRequestSend, client_,
                &RemoteServerClient::broadcastParametersRequest);
        connect(this, &ClientOnThread::cameraListOpenRequestSend, client_,
                &RemoteServerClient::cameraListOpenRequest);
        connect(this, &ClientOnThread::cameraDiscoveryRequestSend, client_,
                &RemoteServerClient::cameraDiscoveryRequest);
        connect(this, &ClientOnThread::deleteDirectoriesRequestSend, client_,
                &RemoteServerClient::deleteDirectoriesRequest);
        connect(this, &ClientOnThread::exportProgressRequestSend, client_,
                &RemoteServerClient::exportProgressRequest);
        connect(this, &ClientOnThread::getPluginsRequestSend, client_,
                &RemoteServerClient::getPluginsRequest);

        // The lambdas use this as their context and so run on the test's thread; the fields change
        // only while that thread's event loop runs, for example during a QTRY wait.
        connect(client_, &RemoteServerClient::logMsgToServer, this,
                [this](LogLevel level, std::string text) { logs.emplace_back(level, std::move(text)); });
        connect(client_, &RemoteServerClient::connectionReply, this,
                [this](bool success, tessel::ServerHostInfo host) {
                    // The bool is formatted as 1 or 0, so a good connection reads "connectionReply
                    // 1", the exact text tests compare.
                    events << QStringLiteral("connectionReply %1").arg(success);
                    hostInfo = host;
                });
        connect(client_, &RemoteServerClient::updateSystemStatusReply, this,
                [this](bool success, tessel::SystemStatus) {
                    events << QStringLiteral("updateSystemStatusReply %1").arg(success);
                });
        connect(
            client_, &RemoteServerClient::broadcastParametersToCameraReply, this,
            [this](tessel::serial_id_t serial, bool success, QList<tessel::CAMERA_PARAMETER> parameters,
                   std::vector<std::string> invalid) {
                // On the first reply for a serial, operator[] makes a default entry with times 0.
                // The assignment raises times to 1, a second reply raises it to 2, and each reply
                // replaces the other fields.
                CameraAnswer& answer = cameras[serial];
                answer = {success, static_cast<int>(parameters.size()), std::move(invalid), answer.times + 1};
            });
        connect(client_, &RemoteServerClient::broadcastParametersReply, this,
                [this](bool all) { events << QStringLiteral("broadcastParametersReply %1").arg(all); });
        connect(client_, &RemoteServerClient::cameraListOpenReply, this,
                [this](std::vector<tessel::OpenCameraResponseInfo> responses) {
                    events << QStringLiteral("cameraListOpenReply");
                    // Each reply replaces the previous list instead of appending to it.
                    opened = std::move(responses);
                });
        connect(client_, &RemoteServerClient::cameraDiscoveryReply, this,
                [this](std::vector<tessel::CameraDiscoveryInfo> found) {
                    // Only the number of cameras found is kept; the list itself is dropped.
                    events << QStringLiteral("cameraDiscoveryReply %1").arg(found.size());
                });
        connect(client_, &RemoteServerClient::getPluginsReply, this,
                [this](std::vector<tessel::PluginInfo> plugins) {
                    events << QStringLiteral("getPluginsReply %1").arg(plugins.size());
                });
        connect(client_, &RemoteServerClient::deleteDirectoriesReply, this,
                [this](std::vector<tessel::DeletePathResponseInfo> responses) {
                    events << QStringLiteral("deleteDirectoriesReply");
                    deleted = std::move(responses);
                });
        connect(client_, &RemoteServerClient::exportProgressReply, this,
                [this](tessel::ExportProgressInfo progress, std::vector<tessel::ExportError> errors) {
                    events << QStringLiteral("exportProgressReply");
                    exportProgress = progress;
                    exportErrors = std::move(errors);
                });
        // events marks where the loss came in the order, and lost keeps each message.
        connect(client_, &RemoteServerClient::connectionLost, this, [this](QString message) {
            events << QStringLiteral("connectionLost");
            lost << message;
        });
        connect(client_, &RemoteServerClient::requestStarted, this,
                [this] { events << QStringLiteral("requestStarted"); });
        connect(client_, &RemoteServerClient::requestEnded, this,
                [this] { events << QStringLiteral("requestEnded"); });
        // Started last, so every reply already has its handler connected.
        thread_.start();
    }

    ~ClientOnThread() override {
        // Ends the thread's event loop; wait then blocks until the client is deleted, before
        // thread_ itself is destroyed.
        thread_.quit();
        thread_.wait();
    }

    // Only for work that must run on the request thread (the client is not thread-safe).
    RemoteServerClient* client() const { return client_; }
    // Hides QObject::thread(): called through a ClientOnThread, it gives the request thread, not
    // the thread this object lives on.
    QThread* thread() { return &thread_; }
    // Counts exact matches only, so "connectionReply 1" does not count "connectionReply 0".
    int count(const QString& event) const { return static_cast<int>(events.count(event)); }

    QStringList events;
    QStringList lost;
    std::vector<std::pair<LogLevel, std::string>> logs;
    tessel::ServerHostInfo hostInfo;
    // Holds one entry per serial that answered a broadcast.
    std::map<tessel::serial_id_t, CameraAnswer> cameras;
    std::vector<tessel::OpenCameraResponseInfo> opened;
    std::vector<tessel::DeletePathResponseInfo> deleted;
    tessel::ExportProgressInfo exportProgress;
    std::vector<tessel::ExportError> exportErrors;

signals:
    // Arguments go by value, so each queued call carries its own copy to the request thread.
    void connectionRequestSend(QString ipStr, int port, QString appVersion);
    void updateSystemStatusRequestSend();
    void broadcastParametersRequestSend(std::vector<tessel::serial_id_t> serials,
                                        std::vector<tessel::CAMERA_PARAMETER> parameters);
    void cameraListOpenRequestSend(std::vector<tessel::OpenCameraRequestInfo> requests);
    void cameraDiscoveryRequestSend();
    void getPluginsRequestSend();
    void deleteDirectoriesRequestSend(std::vector<tessel::DeletePathRequestInfo> requests);
    void exportProgressRequestSend();

private:
    QThread thread_;
    // Has no Qt parent; it is deleted only through the deleteLater connected to finished.
    RemoteServerClient* client_ = nullptr;
};

} // namespace vela::test
