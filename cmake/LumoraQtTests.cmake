# lumora_add_qt_test(NAME name SOURCES ... LIBS ... LABELS unit|integration [XVFB] [ENVIRONMENT VAR=value ...])
# A Qt Test program registered as one CTest test. It runs on the offscreen platform, or with XVFB on an X
# server of its own with Mesa's software OpenGL (views and screenshots). The test sets its own temporary
# HOME, APPDATA and LUMORA_PRO_DIR before the code under test reads them (LUMORA_QTEST_MAIN), so no test
# touches the developer's files; LUMORA_TEST_OUTPUT_DIR names the folder for its screenshots.
set(LUMORA_WITH_XVFB ${CMAKE_CURRENT_LIST_DIR}/../tests/client_support/with-xvfb)

# Every Qt test program carries the label "client" (ctest -L client) and is a dependency of
# lumora_client_tests, which builds them with what they start (the client, the capture server, the example
# plug-in and the X helpers).
add_custom_target(lumora_client_tests)
add_dependencies(lumora_client_tests LumoraPro LumoraProServer ExampleBoxMarker lumora-x-screenshot lumora-x-window)

function(lumora_register_qt_test name command xvfb labels)
    if(NOT labels)
        set(labels unit)
    endif()
    list(APPEND labels client)
    set(environment LUMORA_TEST_OUTPUT_DIR=${CMAKE_BINARY_DIR}/test-output/${name} ${ARGN}
                    ${LUMORA_CLIENT_TEST_SANITIZER_ENVIRONMENT})
    if(xvfb)
        add_test(NAME ${name} COMMAND ${LUMORA_WITH_XVFB} ${command})
    else()
        add_test(NAME ${name} COMMAND ${command})
        list(APPEND environment QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}")
endfunction()

function(lumora_add_qt_test)
    cmake_parse_arguments(T "XVFB" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} lumora_qt_test_support Qt5::Test lumora_warnings)
    lumora_register_qt_test(${T_NAME} $<TARGET_FILE:${T_NAME}> "${T_XVFB}" "${T_LABELS}" ${T_ENVIRONMENT})
    add_dependencies(lumora_client_tests ${T_NAME})
endfunction()

# lumora_add_qml_test(NAME name QML_DIR dir SOURCES ... LIBS ... LABELS unit|integration [XVFB])
# A Qt Quick Test program over the tst_*.qml files of QML_DIR; SOURCES hold its main (LUMORA_QUICK_TEST_MAIN_WITH_SETUP of tests/client_support/TestEnvironment.h).
function(lumora_add_qml_test)
    cmake_parse_arguments(T "XVFB" "NAME;QML_DIR" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    target_compile_definitions(${T_NAME} PRIVATE QUICK_TEST_SOURCE_DIR="${T_QML_DIR}")
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} lumora_qt_test_support Qt5::QuickTest lumora_warnings)
    lumora_register_qt_test(${T_NAME} $<TARGET_FILE:${T_NAME}> "${T_XVFB}" "${T_LABELS}")
    add_dependencies(lumora_client_tests ${T_NAME})
endfunction()
