# The layer check on small scratch projects: one laid out one way, and the same project with one wrong link
# each (direct, through a neutral library with an alias and generator expressions, added from another
# folder, in the other ruled direction). A wrong project must fail to configure with the chain that leads
# to the server target; the one-way project must configure.
#
#   cmake -DLAYERS_MODULE=<cmake/LumoraLayers.cmake> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator>
#         -P LayerCheckTest.cmake

foreach(variable LAYERS_MODULE WORK_DIR GENERATOR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "LayerCheckTest: ${variable} not given")
    endif()
endforeach()

set(failures "")

# Writes the project into WORK_DIR/project; <wrong> is CMake text appended to the top-level CMakeLists, after
# every folder is read. Every case configures the same folder into the same build folder, so the compiler is
# looked at once.
set(root "${WORK_DIR}/project")
file(REMOVE_RECURSE "${WORK_DIR}")
function(write_project wrong)
    file(WRITE "${root}/unit.c" "int unit(void) { return 0; }\n")
    file(WRITE "${root}/main.c" "int main(void) { return 0; }\n")
    file(WRITE "${root}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(scratch LANGUAGES C)
include(\"${LAYERS_MODULE}\")
cmake_language(DEFER CALL lumora_check_layers)
foreach(folder platform messaging plugin server client)
    add_subdirectory(\${folder})
endforeach()
${wrong}
")
    file(WRITE "${root}/platform/CMakeLists.txt" "add_library(os STATIC ../unit.c)\n")
    file(WRITE "${root}/messaging/CMakeLists.txt" "add_library(records STATIC ../unit.c)
target_link_libraries(records PUBLIC os)
add_library(requests STATIC ../unit.c)
add_library(tessel::requests ALIAS requests)
target_link_libraries(requests PUBLIC records)
")
    # A folder outside the layers that server and client may both use.
    file(WRITE "${root}/plugin/CMakeLists.txt" "add_library(plugin STATIC ../unit.c)
target_link_libraries(plugin PUBLIC records)
")
    file(WRITE "${root}/server/CMakeLists.txt" "add_library(frames STATIC ../unit.c)
add_library(server::frames ALIAS frames)
target_link_libraries(frames PUBLIC records plugin)
add_library(control STATIC ../unit.c)
target_link_libraries(control PRIVATE frames)
add_executable(capture_server ../main.c)
target_link_libraries(capture_server PRIVATE control)
")
    # Three client folders in their order (servers above cameras above base) under a library of client/
    # itself, which stands above them all.
    file(WRITE "${root}/client/CMakeLists.txt" "foreach(folder base cameras servers)
    add_subdirectory(\${folder})
endforeach()
add_library(shell STATIC ../unit.c)
target_link_libraries(shell PUBLIC tessel::requests servers PRIVATE plugin)
add_executable(viewer ../main.c)
target_link_libraries(viewer PRIVATE shell)
")
    file(WRITE "${root}/client/base/CMakeLists.txt" "add_library(base STATIC ../../unit.c)
target_link_libraries(base PUBLIC tessel::requests)
")
    file(WRITE "${root}/client/cameras/CMakeLists.txt" "add_library(cameras STATIC ../../unit.c)
target_link_libraries(cameras PUBLIC base)
")
    file(WRITE "${root}/client/servers/CMakeLists.txt" "add_library(servers STATIC ../../unit.c)
target_link_libraries(servers PUBLIC cameras base)
")
endfunction()

# Configures the project; <expected> is empty when it must configure, else text its failure must show.
# <shown>, when given, is text the configure's output must hold whether or not it fails.
function(check name wrong expected)
    set(shown "${ARGN}")
    write_project("${wrong}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${root}" -B "${WORK_DIR}/build"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    # The message is wrapped at the terminal's width; compare it joined up.
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    if(NOT shown STREQUAL "")
        string(FIND "${flat}" "${shown}" at)
        if(at EQUAL -1)
            set(failures "${failures}\n${name}: did not show \"${shown}\":\n${output}" PARENT_SCOPE)
        endif()
    endif()
    if(expected STREQUAL "")
        if(NOT result EQUAL 0)
            set(failures "${failures}\n${name}: did not configure:\n${output}" PARENT_SCOPE)
        endif()
    elseif(result EQUAL 0)
        set(failures "${failures}\n${name}: configured, the wrong link went unnoticed" PARENT_SCOPE)
    else()
        string(FIND "${flat}" "${expected}" at)
        if(at EQUAL -1)
            set(failures "${failures}\n${name}: failed without \"${expected}\":\n${output}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

check(one_way "" "" "Client layers, top to bottom: app -> takes -> servers -> pipeline -> cameras -> devices -> link -> base")
check(messaging_links_server
      "target_link_libraries(requests PRIVATE control)"
      "messaging/ target requests links server/ target control: requests -> control")
# Through a library of no layer, named by its alias inside generator expressions, kept for linking only.
check(client_through_a_neutral_library
      "target_link_libraries(plugin INTERFACE \"$<$<BOOL:ON>:$<LINK_ONLY:server::frames>>\")"
      "client/ target shell links server/ target frames: shell -> plugin -> frames")
check(client_program_through_its_library
      "target_link_libraries(shell PRIVATE capture_server)"
      "client/ target viewer links server/ target capture_server: viewer -> shell -> capture_server")
check(server_links_client
      "target_link_libraries(frames PRIVATE shell)"
      "server/ target frames links client/ target shell: frames -> shell")
check(platform_links_messaging
      "target_link_libraries(os INTERFACE tessel::requests)"
      "platform/ target os links messaging/ target requests: os -> requests")
# Inside client/: a folder linking one above it, directly or from below through a library of no layer.
check(client_folder_links_a_folder_above
      "target_link_libraries(base PRIVATE servers)"
      "client/base/ target base links client/servers/ target servers: base -> servers")
check(client_folder_through_a_neutral_library
      "add_library(helpers STATIC unit.c)
target_link_libraries(helpers INTERFACE \"$<LINK_ONLY:servers>\")
target_link_libraries(cameras PRIVATE helpers)"
      "client/cameras/ target cameras links client/servers/ target servers: cameras -> helpers -> servers")
# A link named as an exception is not followed; the same link unnamed fails.
check(client_link_named_as_an_exception
      "target_link_libraries(cameras PRIVATE servers)
set_property(GLOBAL APPEND PROPERTY LUMORA_CLIENT_LAYER_EXCEPTIONS \"cameras>servers\")"
      "")

if(failures)
    message(FATAL_ERROR "Layer check:${failures}")
endif()
message(STATUS "Layer check: the one-way project configures; every wrong link fails with its chain")
