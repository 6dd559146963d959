# lmp_add_plugin(<name> <source>...)
#
# A GPU task plug-in: a module named <name>.so (the server names a plug-in by its file's stem) that links
# LmpPlugin::LmpPluginApi and exports only lmp_getVersion, lmp_instantiatePlugin and lmp_releasePlugin.
# Build it with the compiler and standard library the server was built with: standard-library types cross
# the interface.
function(lmp_add_plugin name)
    set(exportsMap "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LmpPluginExports.map")
    add_library(${name} MODULE ${ARGN})
    target_link_libraries(${name} PRIVATE LmpPlugin::LmpPluginApi)
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS "${exportsMap}")
    # clang links its sanitizer runtime into executables only, and a plug-in finds it there when loaded: a
    # sanitizer build with clang (this tree's sanitizer builds, or a project's own -fsanitize flags) cannot
    # refuse undefined symbols.
    set(noUndefined -Wl,--no-undefined)
    if(LUMORA_SANITIZER_RUNTIME_IN_EXECUTABLES OR (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize="))
        set(noUndefined "")
    endif()
    target_link_options(${name} PRIVATE "LINKER:--version-script=${exportsMap}" ${noUndefined})
endfunction()
