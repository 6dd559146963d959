# Precompiled headers for the test programs and the client's libraries. Most of a test object's or a client
# object's compile time goes to parsing the same system headers (the standard library, gtest and gmock, Qt,
# fmt and spdlog, OpenCV's core, nlohmann's JSON) again and again; one precompiled header per kind of program
# or library, reused by every target of that kind, parses them once.
#
# A precompiled header only serves a compile whose flags and definitions agree with the one that made it: gcc
# silently falls back to the text headers otherwise (-Winvalid-pch makes that a warning, and -Werror an
# error), and clang refuses a macro that differs. The definitions that matter here are the ones the headers
# in it read (QT_<MODULE>_LIB, FMT_SHARED, SPDLOG_*, GTEST_HAS_PTHREAD), and they come from the packages a
# target links. So the targets are grouped by the set of those packages they reach (and by whether their
# objects are position-independent code or executable code); each group gets one owner (an object library in
# the folder that asks, so it has that folder's options) that links that same set, and the header list
# follows from it. Definitions of the project's own (paths, feature switches) are not read by any of these
# headers and may differ freely.
#
# lumora_test_pch(DIRECTORY dir): every executable defined under dir that reaches GTest::gtest or Qt5::Test
# reuses the precompiled header of its group; call it once, at the end of the folder that holds the tests.
# lumora_library_pch(DIRECTORY dir): the same for every static library under dir that reaches Qt5::Core (the
# client's folders); call it once, at the end of the folder that holds them.
#
# On by default with clang only. clang reads a precompiled header lazily, and the test objects take about a
# third less time with it (the Qt ones half; a client object about two thirds less). gcc maps the whole of it
# into every compile (140 MB with gtest, 320 MB with Qt), and loading that cost as much as the parsing it
# saved: a moc file that compiles in 0.25 s took 11 s, and a test object came out no faster.
set(_lumora_test_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(_lumora_test_pch_default ON)
endif()
option(LUMORA_TEST_PCH "Precompiled headers for the test programs and the client's libraries" ${_lumora_test_pch_default})

# The packages whose definitions or headers a group's precompiled header depends on.
set(LUMORA_TEST_PCH_PACKAGES GTest::gtest fmt::fmt spdlog::spdlog opencv_core nlohmann_json::nlohmann_json Qt5::Core Qt5::Gui Qt5::Network
    Qt5::Qml Qt5::QmlModels Qt5::Quick Qt5::QuickControls2 Qt5::QuickTest Qt5::Test Qt5::Widgets Qt5::Charts
    Qt5::DBus)

set(LUMORA_TEST_PCH_STD <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <ranges> <set> <sstream> <string>
    <string_view> <thread> <unordered_map> <utility> <vector>)

# The targets `item` reaches through its usage requirements (what passes on definitions), aliases resolved.
function(_lumora_test_pch_reach item out)
    set(seen ${${out}})
    if(item MATCHES "^\\$<" OR NOT TARGET "${item}")
        return()
    endif()
    get_target_property(real "${item}" ALIASED_TARGET)
    if(real)
        set(item "${real}")
    endif()
    if(item IN_LIST seen)
        return()
    endif()
    list(APPEND seen "${item}")
    get_target_property(next "${item}" INTERFACE_LINK_LIBRARIES)
    if(next)
        foreach(n IN LISTS next)
            _lumora_test_pch_reach("${n}" seen)
        endforeach()
    endif()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The headers of a group, from the packages it reaches.
function(_lumora_test_pch_headers packages out)
    set(headers ${LUMORA_TEST_PCH_STD})
    if("fmt::fmt" IN_LIST packages)
        list(APPEND headers <fmt/format.h>)
    endif()
    if("spdlog::spdlog" IN_LIST packages)
        list(APPEND headers <spdlog/spdlog.h>)
    endif()
    if("GTest::gtest" IN_LIST packages)
        list(APPEND headers <gmock/gmock.h> <gtest/gtest.h>)
    endif()
    if("opencv_core" IN_LIST packages)
        list(APPEND headers <opencv2/core.hpp>)
    endif()
    if("nlohmann_json::nlohmann_json" IN_LIST packages)
        list(APPEND headers <nlohmann/json.hpp>)
    endif()
    foreach(module Core Gui Network Qml Quick Widgets Charts Test)
        if("Qt5::${module}" IN_LIST packages)
            list(APPEND headers <Qt${module}>)
        endif()
    endforeach()
    set(${out} ${headers} PARENT_SCOPE)
endfunction()

# _lumora_pch_apply(targets required prefix): every target of `targets` that reaches one of the packages in
# `required` reuses the precompiled header of its group; the groups' owners are named `prefix`_<key>.
function(_lumora_pch_apply targets required prefix)
    set(groups "")
    foreach(target IN LISTS targets)
        set(reached "")
        get_target_property(libs ${target} LINK_LIBRARIES)
        foreach(lib IN LISTS libs)
            _lumora_test_pch_reach("${lib}" reached)
        endforeach()
        set(packages "")
        foreach(package IN LISTS LUMORA_TEST_PCH_PACKAGES)
            if(NOT TARGET ${package})
                continue()
            endif()
            get_target_property(real ${package} ALIASED_TARGET)
            if(NOT real)
                set(real ${package})
            endif()
            if(real IN_LIST reached)
                list(APPEND packages ${package})
            endif()
        endforeach()
        set(wanted OFF)
        foreach(package IN LISTS required)
            if(package IN_LIST packages)
                set(wanted ON)
            endif()
        endforeach()
        if(NOT wanted)
            continue()
        endif()
        # An executable's objects are built with the position-independent-executable flag, a library's with
        # the position-independent-code one; the owner's object must agree, or clang refuses the header and gcc
        # ignores it.
        get_target_property(type ${target} TYPE)
        set(code pie)
        if(NOT type STREQUAL "EXECUTABLE")
            get_target_property(code ${target} POSITION_INDEPENDENT_CODE)
            set(code "pic${code}")
        endif()
        string(MD5 key "${packages};${code}")
        string(SUBSTRING "${key}" 0 8 key)
        set(owner ${prefix}_${key})
        if(NOT owner IN_LIST groups)
            list(APPEND groups ${owner})
            message(VERBOSE "Precompiled header ${owner}: ${packages} (${code})")
            add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/tests/PchOwner.cpp)
            if(code STREQUAL "pie")
                set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
                target_compile_options(${owner} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
            endif()
            target_link_libraries(${owner} PRIVATE ${packages} lumora_warnings)
            _lumora_test_pch_headers("${packages}" headers)
            target_precompile_headers(${owner} PRIVATE ${headers})
        endif()
        target_precompile_headers(${target} REUSE_FROM ${owner})
        # A header the compiler cannot use is then an error under -Werror, not a silently slower build.
        target_compile_options(${target} PRIVATE -Winvalid-pch)
    endforeach()
endfunction()

# _lumora_pch_of_type(directory type required prefix): _lumora_pch_apply for the targets of `type` (TYPE
# property) defined under `directory`.
function(_lumora_pch_of_type directory type required prefix)
    _lumora_all_targets("${directory}" targets)
    set(chosen "")
    foreach(target IN LISTS targets)
        get_target_property(target_type ${target} TYPE)
        if(target_type STREQUAL type)
            list(APPEND chosen ${target})
        endif()
    endforeach()
    _lumora_pch_apply("${chosen}" "${required}" ${prefix})
endfunction()

function(lumora_test_pch)
    cmake_parse_arguments(P "" "DIRECTORY" "" ${ARGN})
    if(NOT LUMORA_TEST_PCH)
        return()
    endif()
    # Imported targets are seen only in the folder that found them: find here too what the client's folders
    # find, so that what a test program reaches through the client's libraries is seen from here.
    if(TARGET Qt5::Test)
        find_package(Qt5 5.15 REQUIRED COMPONENTS Charts DBus)
        find_package(Qt5Keychain QUIET)
    endif()
    _lumora_pch_of_type("${P_DIRECTORY}" EXECUTABLE "GTest::gtest;Qt5::Test" lumora_test_pch)
endfunction()

function(lumora_library_pch)
    cmake_parse_arguments(P "" "DIRECTORY" "" ${ARGN})
    if(NOT LUMORA_TEST_PCH)
        return()
    endif()
    find_package(Qt5 5.15 REQUIRED COMPONENTS Charts DBus)
    find_package(Qt5Keychain QUIET)
    _lumora_pch_of_type("${P_DIRECTORY}" STATIC_LIBRARY "Qt5::Core" lumora_library_pch)
endfunction()
