# Modules (DLLs, bundles, the shell) are ELF shared objects that export only their
# named entry points: hidden visibility, a version script and -Bsymbolic, so that
# every module keeps its own copy of the foundation library, as on Windows.

# kv_module(<target> EXPORTS sym... [OUTPUT_NAME name] SOURCES ... [LINK ...])
function(kv_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "EXPORTS;SOURCES;LINK" ${ARGN})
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
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
endfunction()
