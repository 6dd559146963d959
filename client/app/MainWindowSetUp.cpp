#include "app/MainWindowSetUp.h"

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/LumoraProQuickView.h"
#include "app/TakeEndBeforeClose.h"

#include "platform/graph/GraphModule.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include <array>
#include <utility>

namespace vela {

namespace {

// GenICam feature names the camera-parameter view pairs: a manual value is disabled while its automatic
// counterpart is on.
constexpr std::array<std::pair<const char*, const char*>, 9> kParameterNames{{
    {"paramNameAutoExposure", "AutoExposure"},
    {"paramNameExposure", "Exposure"},
    {"paramNameAutoGain", "AutoGain"},
    {"paramNameGain", "Gain"},
    {"paramNameWbEnable", "WB_Enable"},
    {"paramNameWbBGain", "WB_B_GAIN_Value"},
    {"paramNameWbRGain", "WB_R_GAIN_Value"},
    {"paramNameWbGRGain", "WB_GR_GAIN_Value"},
    {"paramNameWbGBGain", "WB_GB_GAIN_Value"},
}};

} // namespace

void publishParameterNames(QQmlContext& context) {
    for (const auto& [name, value] : kParameterNames) {
        context.setContextProperty(QLatin1String(name), QLatin1String(value));
    }
}

void setUpMainWindow(LumoraProQuickView& window, CLumoraBackEnd& backEnd, CloseHandler& closeHandler) {
    QQmlEngine& engine = *window.engine();
    platform::graph::initialize(engine);

    QObject::connect(&engine, &QQmlEngine::quit, &window, &LumoraProQuickView::closeWindow);
    QObject::connect(&window, &LumoraProQuickView::closeRequested, &closeHandler,
                     &CloseHandler::userRequestedClose);
    // A take still recording is ended, and its camera data written, before the window goes.
    QObject::connect(&closeHandler, &CloseHandler::closeAuthorized, &window, [&window, &backEnd] {
        closeWhenTakeEnded(*backEnd.recording(), &window, [&window] { window.closeWindow(); });
    });

    QQmlContext& context = *engine.rootContext();
    context.setContextProperty(QStringLiteral("lumoraBackEnd"), &backEnd);
    context.setContextProperty(QStringLiteral("closeHandler"), &closeHandler);
    publishParameterNames(context);

    // A single space: an empty title would let the window manager show the program's name instead.
    window.setTitle(QStringLiteral(" "));
    window.setSource(QUrl(QStringLiteral("qrc:/qml/app/main.qml")));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
}

} // namespace vela
