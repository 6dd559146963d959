# Runs with cmake -P. Installs the LmpPluginApi component of the build in BUILD_DIR into a scratch prefix
# under WORK_DIR, builds the project in PROJECT_DIR against it as an outside plug-in author would, and runs
# the project's loader on the plug-in it built.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${command}\nfailed (${result}):\n${output}")
    endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component LmpPluginApi --prefix ${prefix})

# Only the plug-in interface and the SDK's frame are installed: an author needs nothing of the rest.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
list(SORT headers)
set(expected
    LmpPlugin/Export.h LmpPlugin/GpuTaskPluginImpl.h LmpPlugin/IGpuTaskPlugin.h LmpPlugin/IOParameter.h
    LmpPlugin/LmpPlugin.h LmpPlugin/LogMessage.h LmpPlugin/Parameter.h LmpPlugin/PluginEntryPoints.h
    Quorvane/QuorvaneFrame.h;Quorvane/ZytTypes.h)
if(NOT headers STREQUAL expected)
    message(FATAL_ERROR "installed headers: ${headers}\nexpected: ${expected}")
endif()

run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix}
    -DPLUGIN_SOURCE=${EXAMPLE_SOURCE})
run(${CMAKE_COMMAND} --build ${build})
run(${build}/check_plugin ${build}/OutsideBoxMarker.so)
message(STATUS "An outside plug-in was built against ${prefix} and loaded")
