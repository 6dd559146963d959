# The layer check: dependencies run one way, platform -> messaging -> server or client. A target is in the
# layer of the top-level folder that holds it (its SOURCE_DIR); a target that links a target of a layer it
# must not reach, directly or through any chain of libraries (private links of static libraries included,
# since they end up in the same program), fails the configure step with the chain that leads there.
#
# Call it deferred from the top-level CMakeLists, so it sees every target and link of every folder:
#     cmake_language(DEFER CALL lumora_check_layers)
# Folders a layer must not reach, below the top-level source folder. client/ is listed before it exists, so
# its targets are held to the rule from their first line.
set(LUMORA_LAYER_RULES
    "messaging:server,client"
    "client:server"
    "server:client"
    "platform:messaging,server,client")

# Inside client/ the folders stand in one order, top to bottom; a folder's targets may link only the folders
# below it. A target is in the folder of client/ that holds it; targets of client/ itself (the program, the
# resource bundle) stand above them all. A link the client has not yet got rid of is named in the global
# property LUMORA_CLIENT_LAYER_EXCEPTIONS as "from>to" (two targets), from client/CMakeLists.txt; the walk
# does not follow it, and every other link against the order fails the configure step.
set(LUMORA_CLIENT_ORDER app takes servers pipeline cameras devices link base)

# The top-level folder of a target when it is one of the layers, else "".
function(_lumora_layer_of target out)
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${dir}" NORMALIZE inside)
    set(layer "")
    if(inside)
        cmake_path(RELATIVE_PATH dir BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        string(REGEX REPLACE "/.*" "" layer "${relative}")
    endif()
    set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Every target of the build's own (not imported, aliases resolved) that one target links directly: its link
# libraries and its link interface, generator expressions read for the target names in them.
function(_lumora_linked_targets target out)
    set(found "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${target} ${property})
        if(NOT items)
            continue()
        endif()
        foreach(item IN LISTS items)
            if(item MATCHES "^::@")
                continue() # CMake's marker of a link added from another folder
            endif()
            if(item MATCHES "\\$<")
                # $<LINK_ONLY:x>, $<$<BOOL:..>:x>, ...: any name in it that is a target counts. A single ":"
                # ends a name, the "::" of a namespaced name does not.
                string(REPLACE "::" "@@" text "${item}")
                string(REGEX MATCHALL "[A-Za-z0-9_.+@-]+" names "${text}")
                list(TRANSFORM names REPLACE "@@" "::")
            else()
                set(names "${item}")
            endif()
            foreach(name IN LISTS names)
                if(NOT TARGET "${name}")
                    continue()
                endif()
                get_target_property(aliased "${name}" ALIASED_TARGET)
                if(aliased)
                    set(name "${aliased}")
                endif()
                get_target_property(imported "${name}" IMPORTED)
                if(NOT imported)
                    list(APPEND found "${name}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(_lumora_all_targets directory out)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _lumora_all_targets("${subdirectory}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# The chain "start -> ... -> current -> next" of a breadth-first walk, read back through the walk's via_<key>
# variables (the target each one was reached from), which a function sees from its caller.
function(_lumora_chain current next out)
    set(chain "${next}")
    set(step "${current}")
    while(NOT step STREQUAL "")
        list(PREPEND chain "${step}")
        string(MAKE_C_IDENTIFIER "${step}" step_key)
        set(step "${via_${step_key}}")
    endwhile()
    list(JOIN chain " -> " chain)
    set(${out} "${chain}" PARENT_SCOPE)
endfunction()

# The client folder of a target ("app", ..., "base") when it is in one of LUMORA_CLIENT_ORDER, else "".
function(_lumora_client_folder_of target out)
    get_target_property(dir ${target} SOURCE_DIR)
    set(folder "")
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${dir}" NORMALIZE inside)
    if(inside)
        cmake_path(RELATIVE_PATH dir BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        if(relative MATCHES "^client/([^/]+)")
            if(CMAKE_MATCH_1 IN_LIST LUMORA_CLIENT_ORDER)
                set(folder "${CMAKE_MATCH_1}")
            endif()
        endif()
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The client's order: from each target of a client folder, breadth first over the links (the listed
# exceptions left out), the first target of a folder above it fails, with its chain.
function(_lumora_check_client_order targets out)
    get_property(exceptions GLOBAL PROPERTY LUMORA_CLIENT_LAYER_EXCEPTIONS)
    foreach(target IN LISTS targets)
        string(MAKE_C_IDENTIFIER "${target}" key)
        _lumora_client_folder_of(${target} folder_${key})
        set(rank_${key} -1)
        if(NOT folder_${key} STREQUAL "")
            list(FIND LUMORA_CLIENT_ORDER "${folder_${key}}" rank_${key})
        endif()
        _lumora_linked_targets(${target} links_${key})
    endforeach()

    set(violations "")
    foreach(start IN LISTS targets)
        string(MAKE_C_IDENTIFIER "${start}" key)
        if(rank_${key} EQUAL -1)
            continue()
        endif()
        set(start_rank ${rank_${key}})
        set(queue "${start}")
        set(seen "${start}")
        set(via_${key} "")
        while(queue)
            list(POP_FRONT queue current)
            string(MAKE_C_IDENTIFIER "${current}" current_key)
            foreach(next IN LISTS links_${current_key})
                if(next IN_LIST seen OR "${current}>${next}" IN_LIST exceptions)
                    continue()
                endif()
                list(APPEND seen "${next}")
                string(MAKE_C_IDENTIFIER "${next}" next_key)
                set(via_${next_key} "${current}")
                # A lower rank is a folder higher up.
                if(NOT rank_${next_key} EQUAL -1 AND rank_${next_key} LESS start_rank)
                    _lumora_chain("${current}" "${next}" chain)
                    set(above "client/${folder_${next_key}}/ target ${next}")
                    list(APPEND violations "  client/${folder_${key}}/ target ${start} links ${above}: ${chain}")
                    set(queue "")
                    break()
                endif()
                list(APPEND queue "${next}")
            endforeach()
        endwhile()
    endforeach()
    set(${out} "${violations}" PARENT_SCOPE)
endfunction()

# First finds the layer of every target and who links whom, then walks from each target of a ruled layer
# breadth first, so the chain reported is a shortest one.
function(lumora_check_layers)
    _lumora_all_targets("${CMAKE_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        string(MAKE_C_IDENTIFIER "${target}" key)
        _lumora_layer_of(${target} layer_${key})
        _lumora_linked_targets(${target} links_${key})
    endforeach()

    set(violations "")
    foreach(rule IN LISTS LUMORA_LAYER_RULES)
        string(REPLACE ":" ";" rule "${rule}")
        list(GET rule 0 layer)
        list(GET rule 1 forbidden)
        string(REPLACE "," ";" forbidden "${forbidden}")
        foreach(start IN LISTS targets)
            string(MAKE_C_IDENTIFIER "${start}" key)
            if(NOT layer_${key} STREQUAL layer)
                continue()
            endif()
            set(queue "${start}")
            set(seen "${start}")
            set(via_${key} "")
            while(queue)
                list(POP_FRONT queue current)
                string(MAKE_C_IDENTIFIER "${current}" current_key)
                foreach(next IN LISTS links_${current_key})
                    if(next IN_LIST seen)
                        continue()
                    endif()
                    list(APPEND seen "${next}")
                    string(MAKE_C_IDENTIFIER "${next}" next_key)
                    set(via_${next_key} "${current}")
                    if(layer_${next_key} IN_LIST forbidden)
                        _lumora_chain("${current}" "${next}" chain)
                        list(APPEND violations
                             "  ${layer}/ target ${start} links ${layer_${next_key}}/ target ${next}: ${chain}")
                        set(queue "")
                        break()
                    endif()
                    list(APPEND queue "${next}")
                endforeach()
            endwhile()
        endforeach()
    endforeach()

    if(violations)
        list(JOIN violations "\n" text)
        message(FATAL_ERROR "Layer check: dependencies run platform -> messaging -> server or client, and these "
                            "targets link against that direction:\n${text}\n"
                            "Move the code both sides need down into messaging/ (or platform/), or drop the link.")
    endif()

    list(JOIN LUMORA_CLIENT_ORDER " -> " order)
    message(STATUS "Client layers, top to bottom: ${order}")
    _lumora_check_client_order("${targets}" violations)
    if(violations)
        list(JOIN violations "\n" text)
        message(FATAL_ERROR "Client layer check: a client folder links only the folders below it "
                            "(${order}), and these targets link a folder above their own:\n${text}\n"
                            "Move the code the lower folder needs down, or have it emit a signal or call an "
                            "interface it owns that the higher folder implements.")
    endif()
endfunction()
