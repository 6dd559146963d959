option(LUMORA_WERROR "Treat compiler warnings as errors" OFF)
option(LUMORA_BUILD_TESTS "Build the test suites" ON)
option(LUMORA_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
option(LUMORA_BUILD_CLIENT "Build the Qt Quick client LumoraPro and its tests" ON)
option(LUMORA_FUZZ "Build the fuzz targets as libFuzzer programs (clang only)" OFF)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # The test programs are built with precompiled headers (LumoraPch.cmake); ccache caches a compile that
    # uses one only when told the definitions it cannot see in the header and the time macros do not matter.
    # (ccache 4.7 takes settings from the environment, not from its command line.)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
endif()

add_library(lumora_warnings INTERFACE)
# C sources are only small modules loaded by name (test doubles of driver libraries), so they get the
# language-neutral subset.
target_compile_options(lumora_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wformat=2 -Wimplicit-fallthrough>
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
    # designated initializers leave the rest at their defaults on purpose
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wno-missing-field-initializers>
    $<$<AND:$<BOOL:${LUMORA_WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:-Werror>
    # nvcc: its own diagnostics, and the host compiler's warnings on the host side of .cu files
    $<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-Wall,-Wextra,-Wshadow,-Wno-missing-field-initializers>
    $<$<AND:$<BOOL:${LUMORA_WERROR}>,$<COMPILE_LANGUAGE:CUDA>>:-Werror=all-warnings -Xcompiler=-Werror>)

# ASan and UBSan. With LUMORA_FUZZ (clang only) one build runs the tests under the sanitizers and is what the
# fuzz targets link; only the fuzz targets link libFuzzer's main. libFuzzer's coverage instrumentation goes
# only where a fuzz target can reach (lumora_fuzz_coverage() in those folders): on the tests and the client it
# would cost compile and run time and guide nothing.
if(LUMORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "LUMORA_FUZZ needs clang (libFuzzer); configure with the asan preset")
    endif()
    # Undefined behaviour is a finding like a crash: it stops the run (or the test) with what showed it.
    # -O1 with line tables: fast enough to fuzz and to run the tests, quick to build, and every report has
    # its source lines.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=address,undefined>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize-recover=all>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-O1> $<$<COMPILE_LANGUAGE:C,CXX>:-gline-tables-only>
                        # The vptr check cannot match the classes of the system's fmt and spdlog, built by gcc
                        # as shared libraries, and reports every call into them.
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize=vptr>)
    add_link_options(-fsanitize=address,undefined)
    # clang links its sanitizer runtime into executables only; shared libraries find it there at load time,
    # so the plug-in interface and plug-ins are not linked with --no-undefined in this build.
elseif(LUMORA_SANITIZE)
    # The same checks without libFuzzer (a sanitizer build configured by hand): a report stops the program, at
    # -O1 with line tables, as above; the vptr check is off for the same gcc-built libraries (and Qt's).
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=address,undefined>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize-recover=all>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-omit-frame-pointer>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-O1> $<$<COMPILE_LANGUAGE:C,CXX>:-g1>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize=vptr>)
    add_link_options(-fsanitize=address,undefined)
endif()
# clang links its sanitizer runtime into executables only; a shared library of such a build finds it there at
# load time and so cannot be linked with --no-undefined.
set(LUMORA_SANITIZER_RUNTIME_IN_EXECUTABLES OFF)
if((LUMORA_FUZZ OR LUMORA_SANITIZE) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(LUMORA_SANITIZER_RUNTIME_IN_EXECUTABLES ON)
endif()
# lumora_fuzz_coverage(): libFuzzer's coverage for the targets of the calling folder and its subfolders, in a
# LUMORA_FUZZ build (the fuzz targets' own code and every library they link); nothing otherwise.
macro(lumora_fuzz_coverage)
    if(LUMORA_FUZZ)
        add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=fuzzer-no-link>)
    endif()
endmacro()

# What a program built outside this tree against an instrumented library must be built with to load it.
set(LUMORA_SANITIZER_FLAGS "")
if(LUMORA_FUZZ OR LUMORA_SANITIZE)
    set(LUMORA_SANITIZER_FLAGS "-fsanitize=address,undefined")
endif()

# In a sanitizer build the client's tests, and any other test that opens a window (and the client and server
# they start), run without LeakSanitizer and with the suppressions of tests/sanitizers/asan-client.supp, which
# says why; every other option is the one the server's tests run with. A test that a folder registers with
# add_test itself and that opens a window appends this list to its ENVIRONMENT.
set(LUMORA_CLIENT_TEST_SANITIZER_ENVIRONMENT "")
if(LUMORA_FUZZ OR LUMORA_SANITIZE)
    set(LUMORA_CLIENT_TEST_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/asan-client.supp"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

# lumora_add_test(NAME name SOURCES ... LIBS ... LABELS unit|integration
#                 ENVIRONMENT_MODIFICATION VAR=set:value|VAR=unset:)
function(lumora_add_test)
    cmake_parse_arguments(T "" "NAME;ENVIRONMENT_MODIFICATION" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main lumora_warnings)
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    set(properties LABELS "${T_LABELS}")
    # One entry only: gtest_discover_tests of CMake 3.25 splits a property value at its semicolons.
    if(T_ENVIRONMENT_MODIFICATION)
        list(APPEND properties ENVIRONMENT_MODIFICATION "${T_ENVIRONMENT_MODIFICATION}")
    endif()
    gtest_discover_tests(${T_NAME}
        PROPERTIES ${properties}
        DISCOVERY_TIMEOUT 60
        EXTRA_ARGS --gtest_brief=1)
endfunction()
