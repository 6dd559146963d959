/*
 * Builds a server request client and a camera client bound to that client's request-reply channel,
 * moves both onto a private QThread and starts it. Each reply signal feeds a lambda that runs on
 * this object's thread and appends one text line to events. Parameter replies also store their
 * payload in parameters or invalid, and lost connections store their message in lost. Tests call
 * the clients through server() and camera() and then read these public lists. Destruction quits
 * and joins the thread, whose finished signal deletes both clients.
 */
#pragma once
// A server's request object and one camera client sharing its connection on a request thread of their own,
// as the camera model holds them; every answer of the camera client is recorded on the test's thread in the
// order it arrived.

#include "RemoteCameraClient.h"
#include "RemoteServerClient.h"
#include "app/Registration.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <string>
#include <vector>

namespace vela::test {

class CameraOnThread : public QObject {
    Q_OBJECT
public:
    explicit CameraOnThread(tessel::serial_id_t serial) {
        // Runs before any connection is made, so the argument types of the replies are known when
        // signals cross threads.
        registerMetaTypes();
        // Both are deleted on the request thread when it finishes, the camera before the server client.
        server_ = new RemoteServerClient;
        // The camera shares the server client's request-reply client and is created while both
        // still live on this thread.
        camera_ = new RemoteCameraClient(serial, server_->requestReplyClient());
        server_->moveToThread(&thread_);
        camera_->moveToThread(&thread_);
        connect(&thread_, &QThread::finished, camera_, &QObject::deleteLater);
        connect(&thread_, &QThread::finished, server_, &QObject::deleteLater);

        // Each lambda has this as its context object while the sender lives on thread_, so the
        // call is queued to the test's thread and the lists are never touched from two threads.
        connect(server_, &RemoteServerClient::connectionReply, this,
                [this](bool success, tessel::ServerHostInfo) {
                    events << QStringLiteral("connectionReply %1").arg(success);
                });
        connect(camera_, &RemoteCameraClient::openReply, this, [this](tessel::Result result) {
            events << QStringLiteral("openReply %1").arg(result.error);
        });
        connect(camera_, &RemoteCameraClient::closeReply, this,
                [this](bool success) { events << QStringLiteral("closeReply %1").arg(success); });
        connect(camera_, &RemoteCameraClient::startStreamingReply, this,
                [this](tessel::StreamingResponseInfo response) {
                    events << QStringLiteral("startStreamingReply %1").arg(response.result.error);
                });
        connect(camera_, &RemoteCameraClient::stopStreamingReply, this,
                [this](bool success) { events << QStringLiteral("stopStreamingReply %1").arg(success); });
        connect(camera_, &RemoteCameraClient::startThumbnailReply, this,
                [this](bool success) { events << QStringLiteral("startThumbnailReply %1").arg(success); });
        connect(camera_, &RemoteCameraClient::stopThumbnailReply, this,
                [this](bool success) { events << QStringLiteral("stopThumbnailReply %1").arg(success); });
        connect(camera_, &RemoteCameraClient::setParameterListReply, this,
                [this](bool success, QList<tessel::CAMERA_PARAMETER> list, std::vector<std::string> names) {
                    events << QStringLiteral("setParameterListReply %1 %2").arg(success).arg(list.size());
                    // The returned list is only counted, while the names replace whatever an
                    // earlier reply left.
                    invalid = std::move(names);
                });
        connect(camera_, &RemoteCameraClient::getParameterReply, this,
                [this](bool success, tessel::CAMERA_PARAMETER parameter) {
                    events << QStringLiteral("getParameterReply %1").arg(success);
                    // A single parameter replaces the whole list, so parameters always holds the
                    // payload of the latest parameter reply of any kind.
                    parameters = {parameter};
                });
        connect(camera_, &RemoteCameraClient::getParameterListReply, this,
                [this](QList<tessel::CAMERA_PARAMETER> list) {
                    events << QStringLiteral("getParameterListReply %1").arg(list.size());
                    parameters = list;
                });
        connect(camera_, &RemoteCameraClient::fullParameterListReply, this,
                [this](QList<tessel::CAMERA_PARAMETER> list, ParameterBroadcast broadcast) {
                    events << QStringLiteral("fullParameterListReply %1 %2")
                                  .arg(list.size())
                                  .arg(static_cast<int>(broadcast));
                    parameters = list;
                });
        connect(camera_, &RemoteCameraClient::connectionLost, this, [this](QString message) {
            events << QStringLiteral("connectionLost");
            // events gets only the bare marker so count() can match it, and the message goes to
            // lost.
            lost << message;
        });
        connect(camera_, &RemoteCameraClient::requestStarted, this,
                [this] { events << QStringLiteral("requestStarted"); });
        connect(camera_, &RemoteCameraClient::requestEnded, this,
                [this] { events << QStringLiteral("requestEnded"); });
        // Started after all connections exist, so no reply can arrive unrecorded.
        thread_.start();
    }

    ~CameraOnThread() override {
        thread_.quit();
        // Blocks until the thread has finished, so the clients are deleted before thread_ itself
        // is destroyed.
        thread_.wait();
    }

    // Only through queued calls, or for the thread-safe thumbnail receiver.
    RemoteServerClient* server() const { return server_; }
    RemoteCameraClient* camera() const { return camera_; }
    // Counts only whole-line matches, so a reply with arguments needs its full text, such as
    // "openReply 0" for an error value of 0.
    int count(const QString& event) const { return static_cast<int>(events.count(event)); }

    QStringList events;
    QStringList lost;
    std::vector<std::string> invalid;
    QList<tessel::CAMERA_PARAMETER> parameters;

private:
    QThread thread_;
    RemoteServerClient* server_ = nullptr;
    RemoteCameraClient* camera_ = nullptr;
};

} // namespace vela::test
