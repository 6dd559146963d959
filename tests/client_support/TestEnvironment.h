#pragma once

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace vela::test {

// Points HOME, APPDATA and LUMORA_PRO_DIR into one temporary folder for the life of the object, so no test
// reads or writes the developer's own files. Construct it before the code under test reads them (before
// the application object); the folder is removed with the object.
class TemporaryHome {
public:
    TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The folder where a test writes what it wants kept for a human (screenshots): LUMORA_TEST_OUTPUT_DIR when
// set (the build sets one per test), else a folder under the system's temporary folder. Created on demand.
QString testOutputDir();

} // namespace vela::test

// QTEST_MAIN with a temporary home made before the application object.
#define LUMORA_QTEST_MAIN(TestObject)                                                                        \
    int main(int argc, char** argv) {                                                                        \
        vela::test::TemporaryHome home;                                                                      \
        QGuiApplication app(argc, argv);                                                                     \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
