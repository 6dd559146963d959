#pragma once

#include <QObject>

namespace vela {

// Mediator of the close protocol, published to QML as `closeHandler`: the window's refused close becomes
// showCloseOptions for the main view, whose answer comes back as closeAuthorized.
class CloseHandler : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void showCloseOptions();
    void closeAuthorized();

public slots:
    void userRequestedClose() { emit showCloseOptions(); }
};

} // namespace vela
