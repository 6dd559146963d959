#pragma once

#include <QQuickView>

namespace vela {

class CLumoraBackEnd;

// The client's one window. While the back end reports the system as initialised, a close from the window
// system is refused and announced with closeRequested, so the main view can ask whether to save first;
// closeWindow closes for real.
class LumoraProQuickView : public QQuickView {
    Q_OBJECT

public:
    // `backEnd` is borrowed and must outlive the window.
    explicit LumoraProQuickView(CLumoraBackEnd* backEnd);

signals:
    void closeRequested();

public slots:
    bool closeWindow();

protected:
    bool event(QEvent* event) override;

private:
    CLumoraBackEnd* backEnd_;
};

} // namespace vela
