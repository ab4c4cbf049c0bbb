# Fails when an include points up a layer, when a public header pulls in curl or RE2, or when a
# folder's private header (named *_internal.h) is included from outside its folder.
#
#   cmake -DROOT=<source tree> -P check_layers.cmake
#
# Every source file under common/, src/ and server/src/ belongs to the layer of the longest
# folder (or file) prefix below that names it; a file in a folder that no prefix names is an
# error, as is a tree with no source file at all, so that nothing passes unchecked. A file may
# include files of its own layer and of the layers it is allowed to see. A quoted include that
# resolves to no file of the tree is an error too, so that no include escapes the check; an
# include in angle brackets is followed when it resolves to a file of the tree through the
# include roots, and is a system header otherwise. Tests, benchmarks and fuzz targets stand
# above every layer and are not checked.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

# <prefix> <layer>, longest prefixes win. A server file outside the folders named here is in
# the layer "server", which sees nothing of the server: a new folder must be given its place.
set(layer_map
    common/                          common
    server/src/                      server
    server/src/util/                 server_util
    server/src/http/                 server_http
    server/src/images/               server_images
    server/src/storage/              server_storage
    server/src/storage/sqlite/       server_engines
    server/src/storage/postgres/     server_engines
    server/src/storage/folder/       server_engines
    server/src/storage/open_store.   server_engines
    server/src/auth/                 server_auth
    server/src/seed/                 server_seed
    server/src/api/                  server_api
    server/src/app/                  server_app
    server/src/main.                 server_app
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
# The back end: util < http, images < storage < engines, auth, seed < api < app. The storage
# interfaces know nothing of HTTP, and the routes nothing of the engines (SQL, libpq, SQLite).
set(sees_server         common)
set(sees_server_util    common)
set(sees_server_http    common server_util)
set(sees_server_images  common server_util)
set(sees_server_storage common server_util)
set(sees_server_engines common server_util server_images server_storage)
set(sees_server_auth    common server_util server_storage)
set(sees_server_seed    common server_util server_storage)
set(sees_server_api     common server_util server_http server_images server_storage server_auth)
set(sees_server_app     common server_util server_http server_images server_storage
                        server_engines server_auth server_seed server_api)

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
if(NOT files)
    message(FATAL_ERROR "No source file under ${ROOT}/common, src or server/src: nothing to check")
endif()

# The file of the tree that `name` names when looked up under `bases` in turn, relative to the
# root; empty when none does.
function(resolve name bases out)
    foreach(base ${bases})
        if(EXISTS "${ROOT}/${base}/${name}" AND NOT IS_DIRECTORY "${ROOT}/${base}/${name}")
            file(REAL_PATH "${ROOT}/${base}/${name}" absolute)
            file(RELATIVE_PATH target "${ROOT}" "${absolute}")
            set(${out} "${target}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(file ${files})
    layer_of("${file}" layer)
    if(layer STREQUAL "")
        list(APPEND failures "${file}: in a folder that no layer names")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(layer STREQUAL "common")
        set(roots ${roots_common})
    elseif(layer MATCHES "^server")
        set(roots ${roots_server})
    else()
        set(roots ${roots_client})
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(extension "${file}" LAST_EXT)
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
        if(line MATCHES "include[ \t]*<([^>]+)>")
            set(name "${CMAKE_MATCH_1}")
            # Angle brackets search the include roots only, never the including file's folder.
            resolve("${name}" "${roots}" target)
            if(target STREQUAL "")
                # Public headers keep curl and RE2 to the .cpp files that use them.
                if(extension STREQUAL ".h" AND NOT file MATCHES "_internal\\.h$"
                   AND name MATCHES "^(curl|re2)/")
                    list(APPEND failures "${file}: public header includes <${name}>")
                endif()
                continue()
            endif()
        elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
            set(name "${CMAKE_MATCH_1}")
            resolve("${name}" "${folder};${roots}" target)
            if(target STREQUAL "")
                if(NOT name IN_LIST generated_headers)
                    list(APPEND failures "${file}: \"${name}\" is no file of the tree")
                endif()
                continue()
            endif()
        else()
            continue()
        endif()
        get_filename_component(target_folder "${target}" DIRECTORY)
        if(target MATCHES "_internal\\.h$" AND NOT target_folder STREQUAL folder)
            list(APPEND failures "${file} includes ${target}, private to its folder")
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
    message(FATAL_ERROR "The layers do not hold:\n  ${text}")
endif()
message(STATUS "Layers hold: ${checked} files checked")
