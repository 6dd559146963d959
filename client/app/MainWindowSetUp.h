#pragma once

class QQmlContext;

namespace vela {

class CLumoraBackEnd;
class CloseHandler;
class LumoraProQuickView;

// What start-up does between creating the root objects and showing the window: makes the graph toolkit
// importable, wires the close protocol, publishes the root objects and constants to QML, sets the title
// and loads the main view from the resource bundle. Everything is borrowed; the back end and the close
// handler must outlive the window.
void setUpMainWindow(LumoraProQuickView& window, CLumoraBackEnd& backEnd, CloseHandler& closeHandler);

// Publishes the names of the auto-mode parameters and the values they drive ("paramNameAutoExposure",
// "paramNameExposure", ...), which the parameter views compare with; also for views loaded by tests.
void publishParameterNames(QQmlContext& context);

} // namespace vela
