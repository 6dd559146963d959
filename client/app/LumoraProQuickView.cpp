#include "app/LumoraProQuickView.h"

#include "app/CLumoraBackEnd.h"

#include <QCloseEvent>

namespace vela {

LumoraProQuickView::LumoraProQuickView(CLumoraBackEnd* backEnd) : backEnd_(backEnd) {}

bool LumoraProQuickView::event(QEvent* event) {
    if (event->type() == QEvent::Close && backEnd_ != nullptr && backEnd_->isSystemInitialised()) {
        // Handled here and not passed on: the window stays open until the close is authorised.
        event->accept();
        emit closeRequested();
        return true;
    }
    return QQuickView::event(event);
}

bool LumoraProQuickView::closeWindow() {
    // Straight to the ordinary handling, past the refusal above.
    QCloseEvent closeEvent;
    return QQuickView::event(&closeEvent);
}

} // namespace vela
