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
    target_link_options(${name} PRIVATE
        "LINKER:--version-script=${exportsMap}"
        $<$<NOT:$<BOOL:${LUMORA_FUZZ}>>:-Wl,--no-undefined>)
endfunction()
