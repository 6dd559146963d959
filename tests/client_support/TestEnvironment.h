#pragma once

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <utility>
#include <vector>

namespace vela::test {

// HOME, APPDATA and LUMORA_PRO_DIR point to fresh folders under one temporary folder, TMPDIR to that
// folder, and Qt's per-user XDG folders are unset, for the life of the object, so no test reads or writes the
// developer's own files; the previous values come back at destruction. Construct it before the code under
// test reads them (before the application object for a whole test program).
class TemporaryEnvironment {
public:
    TemporaryEnvironment();
    ~TemporaryEnvironment();
    TemporaryEnvironment(const TemporaryEnvironment&) = delete;
    TemporaryEnvironment& operator=(const TemporaryEnvironment&) = delete;

    QString root() const { return dir_.path(); }
    QString home() const { return dir_.path() + "/home"; }
    QString appData() const { return dir_.path() + "/appdata"; }
    QString lumoraProDir() const { return dir_.path() + "/lumora"; }
    // Sets (or with nothing, unsets) a variable until destruction.
    void set(const char* name, const std::optional<QByteArray>& value);

private:
    QTemporaryDir dir_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// The folder where a test writes what it wants kept for a human (screenshots): LUMORA_TEST_OUTPUT_DIR when
// set (the build sets one per test), else a folder under the system's temporary folder. Created on demand.
QString testOutputDir();

} // namespace vela::test

// QTEST_MAIN with a temporary environment made before the application object of class Application.
#define LUMORA_QTEST_MAIN_WITH(Application, TestObject)                                                      \
    int main(int argc, char** argv) {                                                                        \
        vela::test::TemporaryEnvironment environment;                                                        \
        Application app(argc, argv);                                                                         \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

// A QApplication, as the client has: the chart views draw through the widgets module and crash under a
// QGuiApplication.
#define LUMORA_QTEST_MAIN(TestObject) LUMORA_QTEST_MAIN_WITH(QApplication, TestObject)
// Without a GUI, for tests of code that needs only the core module.
#define LUMORA_QTEST_GUILESS_MAIN(TestObject) LUMORA_QTEST_MAIN_WITH(QCoreApplication, TestObject)

// Qt Quick Test's waitForRendering waits for a window's frameSwapped with a signal spy connected directly; in
// the threaded render loop that signal comes from the render thread, which then appends to the spy's list (or
// calls into it after it is gone) while the test thread reads and deletes it: a heap corruption or a crash on
// the render thread in about one run in twenty of a program that waits for rendering often. Every Qt Quick
// Test program therefore renders on the GUI thread (the basic loop) unless QSG_RENDER_LOOP asks otherwise;
// call this before the application object.
namespace vela::test {
inline void renderQuickTestWindowsOnTheGuiThread() {
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) {
        qputenv("QSG_RENDER_LOOP", "basic");
    }
}
} // namespace vela::test

// QUICK_TEST_MAIN_WITH_SETUP under a QApplication, as LUMORA_QTEST_MAIN has, on the GUI thread's render loop
// (above); the setup object is made first, as Qt's macro makes it, so a temporary environment it holds is in
// place before the application reads it. The file using it includes <QtQuickTest>.
#define LUMORA_QUICK_TEST_MAIN_WITH_SETUP(name, SetupClass)                                                  \
    int main(int argc, char** argv) {                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        vela::test::renderQuickTestWindowsOnTheGuiThread();                                                  \
        SetupClass setup;                                                                                    \
        QApplication app(argc, argv);                                                                        \
        return quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);                 \
    }
