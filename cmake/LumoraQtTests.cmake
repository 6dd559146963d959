# lumora_add_qt_test(NAME name SOURCES ... LIBS ... LABELS unit|integration [ENVIRONMENT VAR=value ...])
# A Qt Test program registered as one CTest test. It runs on the offscreen platform unless ENVIRONMENT
# names another; the test sets its own temporary HOME, APPDATA and LUMORA_PRO_DIR before the code under
# test reads them, so no test touches the developer's files.
function(lumora_add_qt_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt5::Test lumora_warnings)
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(environment QT_QPA_PLATFORM=offscreen ${T_ENVIRONMENT})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${environment}")
endfunction()
