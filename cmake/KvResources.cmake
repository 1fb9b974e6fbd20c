# Windows resources of our own modules: a .rc file is compiled into a standard .res
# image by windres (binutils-mingw-w64; cpp serves as its preprocessor, since the MinGW
# compiler is not installed) and stored in the module's ELF section ".rsrc", where the
# platform layer (platform/Resources.h) finds it.

find_program(KV_WINDRES NAMES x86_64-w64-mingw32-windres windres)
find_program(KV_OBJCOPY NAMES objcopy)

# kv_compile_rc(<output .res> <.rc file> [DEPENDS file...]): a command that makes the
# .res image; files that the .rc includes are named in DEPENDS.
function(kv_compile_rc output rc)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  if(NOT KV_WINDRES)
    message(FATAL_ERROR "windres is needed for module resources (package binutils-mingw-w64-x86-64)")
  endif()
  get_filename_component(rcdir ${rc} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${KV_WINDRES} --preprocessor=cpp --preprocessor-arg=-xc -I ${rcdir} -O res ${rc} ${output}
    WORKING_DIRECTORY ${rcdir}
    DEPENDS ${rc} ${ARG_DEPENDS}
    COMMENT "Compiling resources ${rc}")
endfunction()

# kv_module_resources(<target> RC <.rc file> [DEPENDS file...]): the module target gets
# the compiled resources as its section ".rsrc" after every link, and is linked again
# when they change.
function(kv_module_resources target)
  cmake_parse_arguments(ARG "" "RC" "DEPENDS" ${ARGN})
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  kv_compile_rc(${res} ${ARG_RC} DEPENDS ${ARG_DEPENDS})
  add_custom_target(${target}_res DEPENDS ${res})
  add_dependencies(${target} ${target}_res)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${res})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KV_OBJCOPY} --add-section .rsrc=${res} --set-section-flags .rsrc=noload,readonly
            $<TARGET_FILE:${target}>
    COMMENT "Embedding resources into ${target}")
endfunction()
