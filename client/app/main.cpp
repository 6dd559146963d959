// Entry of the client program LumoraPro. The arguments go to the application object only.

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/LumoraProQuickView.h"
#include "app/MainWindowSetUp.h"
#include "app/Registration.h"

#include <QApplication>
#include <QIcon>

#include <memory>

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    auto app = std::make_unique<QApplication>(argc, argv);
    // The application name stays the executable's base name: the client's data folder is named after it.
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneVisionTechnologies"));

    vela::registerQmlTypes();
    vela::registerMetaTypes();

    auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
    auto closeHandler = std::make_unique<vela::CloseHandler>();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/images/LumoraPro.ico")));

    int result = 0;
    {
        vela::LumoraProQuickView window(backEnd.get());
        vela::setUpMainWindow(window, *backEnd, *closeHandler);
        window.show();
        result = QApplication::exec();
    } // the window, with its engine and every view, goes before any model
    backEnd->finishSecretStores();

    QApplication::setWindowIcon(QIcon());
    closeHandler.reset();
    backEnd.reset(); // its children in their order, the application settings last
    app.reset();
    return result;
}
