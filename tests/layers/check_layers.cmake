# Fails when an include points up a layer, or when a public header pulls in curl or RE2.
#
#   cmake -DROOT=<source tree> -P check_layers.cmake
#
# Every file under the folders below belongs to the layer of the longest folder (or file) prefix
# that names it. A file may include files of its own layer and of the layers it is allowed to
# see; a quoted include that resolves to no file of the tree is an error too, so that no include
# escapes the check. System includes (<...>) are not followed. Tests, benchmarks and fuzz targets
# stand above every layer and are not checked.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

# <prefix> <layer>, longest prefixes win.
set(layer_map
    common/                          common
    server/src/                      server
    src/providers/                   services
    src/providers/async/             wire
    src/providers/errors/            wire
    src/providers/http/              wire
    src/providers/json/              wire
    src/providers/trace/             wire
    src/utils/                       ui
    src/pages/                       pages
    src/app/                         app
    src/main.                        app
)

# What each layer may include besides itself.
set(sees_common   "")
set(sees_wire     common)
set(sees_services common wire)
set(sees_ui       common wire services)
set(sees_pages    common wire services ui)
set(sees_app      common wire services ui pages)
set(sees_server   common)

# Include roots of each tree, after the including file's own folder.
set(roots_common  common)
set(roots_client  src common)
set(roots_server  server/src common)
# Headers the build generates.
set(generated_headers compiled_settings.h server_version.h)

function(layer_of path out)
    set(best "")
    set(best_length 0)
    list(LENGTH layer_map count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        list(GET layer_map ${i} prefix)
        math(EXPR j "${i} + 1")
        list(GET layer_map ${j} layer)
        string(LENGTH "${prefix}" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL prefix AND length GREATER best_length)
            set(best ${layer})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(failures "")
file(GLOB_RECURSE files RELATIVE "${ROOT}"
     "${ROOT}/common/*.h" "${ROOT}/common/*.cpp"
     "${ROOT}/src/*.h" "${ROOT}/src/*.cpp"
     "${ROOT}/server/src/*.h" "${ROOT}/server/src/*.cpp")
foreach(file ${files})
    layer_of("${file}" layer)
    if(layer STREQUAL "")
        continue()
    endif()
    if(layer STREQUAL "common")
        set(roots ${roots_common})
    elseif(layer STREQUAL "server")
        set(roots ${roots_server})
    else()
        set(roots ${roots_client})
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(extension "${file}" LAST_EXT)
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
        if(line MATCHES "include[ \t]*<([^>]+)>")
            # Public headers keep curl and RE2 to the .cpp files that use them.
            if(extension STREQUAL ".h" AND CMAKE_MATCH_1 MATCHES "^(curl|re2)/")
                list(APPEND failures "${file}: public header includes <${CMAKE_MATCH_1}>")
            endif()
            continue()
        endif()
        if(NOT line MATCHES "include[ \t]*\"([^\"]+)\"")
            continue()
        endif()
        set(name "${CMAKE_MATCH_1}")
        set(target "")
        foreach(base "${folder}" ${roots})
            if(EXISTS "${ROOT}/${base}/${name}")
                file(REAL_PATH "${ROOT}/${base}/${name}" absolute)
                file(RELATIVE_PATH target "${ROOT}" "${absolute}")
                break()
            endif()
        endforeach()
        if(target STREQUAL "")
            if(NOT name IN_LIST generated_headers)
                list(APPEND failures "${file}: \"${name}\" is no file of the tree")
            endif()
            continue()
        endif()
        layer_of("${target}" target_layer)
        if(target_layer STREQUAL layer OR target_layer IN_LIST sees_${layer})
            continue()
        endif()
        list(APPEND failures
             "${file} (${layer}) includes ${target} (${target_layer}): it points up or across")
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
list(LENGTH files checked)
message(STATUS "Layers hold: ${checked} files checked")
