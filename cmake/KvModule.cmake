# Modules (DLLs, bundles, the shell) are ELF shared objects that export only their
# named entry points: hidden visibility, a version script and -Bsymbolic, so that
# every module keeps its own copy of the foundation library, as on Windows.

# kv_module(<target> EXPORTS sym... [OUTPUT_NAME name] [OUTPUT_DIR dir] SOURCES ... [LINK ...])
# OUTPUT_NAME is the whole file name ("Foo.dll"); OUTPUT_DIR the folder it is written to.
function(kv_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIR" "EXPORTS;SOURCES;LINK" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
  list(JOIN ARG_EXPORTS "; " syms)
  if(syms)
    file(WRITE ${script} "{ global: ${syms}; local: *; };\n")
  else()
    file(WRITE ${script} "{ local: *; };\n")
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    PREFIX "" LINK_DEPENDS ${script})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME} SUFFIX "")
  endif()
  if(ARG_OUTPUT_DIR)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
endfunction()

# kv_dll(<target> NAME <file name> OUTPUT_DIR dir EXPORTS ... SOURCES ... [LINK ...])
# A plain module "<dir>/<file name>", for example InnerProcessDictionary_x64.dll.
function(kv_dll target)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIR" "EXPORTS;SOURCES;LINK" ${ARGN})
  kv_module(${target} OUTPUT_NAME ${ARG_NAME} OUTPUT_DIR ${ARG_OUTPUT_DIR}
            EXPORTS ${ARG_EXPORTS} SOURCES ${ARG_SOURCES} LINK ${ARG_LINK})
endfunction()

# kv_bundle(<target> NAME <base name> OUTPUT_DIR dir EXPORTS ... SOURCES ... [LINK ...]
#           [RESOURCES <Type>/<id>=<file>...])
# A bundle in the maker's layout: "<dir>/<name>.bundle/Contents/Win64/<name>.dll" (Win32
# in the 32-bit tree), with
# each resource file copied to Contents/Resources/<Type>/<id>, where the resource manager
# finds resource <id> of type <Type>; for example RESOURCES InfoXML/1000=${dir}/info.xml.
# The bundle folder is in the target's property KV_BUNDLE_DIR.
function(kv_bundle target)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIR" "EXPORTS;SOURCES;LINK;RESOURCES" ${ARGN})
  set(bundle ${ARG_OUTPUT_DIR}/${ARG_NAME}.bundle)
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  kv_module(${target} OUTPUT_NAME ${ARG_NAME}.dll OUTPUT_DIR ${bundle}/Contents/Win${bits}
            EXPORTS ${ARG_EXPORTS} SOURCES ${ARG_SOURCES} LINK ${ARG_LINK})
  set_target_properties(${target} PROPERTIES KV_BUNDLE_DIR ${bundle})
  set(copied "")
  foreach(res ${ARG_RESOURCES})
    if(NOT res MATCHES "^([^/=]+)/([^/=]+)=(.+)$")
      message(FATAL_ERROR "kv_bundle(${target}): resource \"${res}\" is not <Type>/<id>=<file>")
    endif()
    set(type ${CMAKE_MATCH_1})
    set(id ${CMAKE_MATCH_2})
    set(file ${CMAKE_MATCH_3})
    set(placed ${bundle}/Contents/Resources/${type}/${id})
    add_custom_command(OUTPUT ${placed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources/${type}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${placed}
      DEPENDS ${file}
      COMMENT "Placing resource ${type}/${id} in ${ARG_NAME}.bundle")
    list(APPEND copied ${placed})
  endforeach()
  if(copied)
    add_custom_target(${target}_resources DEPENDS ${copied})
    add_dependencies(${target} ${target}_resources)
  endif()
endfunction()
