# Compiler settings shared by every target: warnings, ccache, sanitizers.

find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  # The test programs use a precompiled header; ccache caches such compilations only
  # with this sloppiness.
  set(CMAKE_C_COMPILER_LAUNCHER ${KV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${KV_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(KV_SANITIZE AND KV_SANITIZE_THREAD)
  message(FATAL_ERROR "KV_SANITIZE and KV_SANITIZE_THREAD need build folders of their own")
endif()
if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer: the threaded suites only (see kv_register_gtest). Every module of the
# tree is instrumented, the dictionary stand-ins and test modules included. The programs
# run with address-space randomisation off: ThreadSanitizer's fixed memory layout does
# not survive every kernel's randomisation.
if(KV_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -O1 -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  find_program(KV_SETARCH setarch)
  if(KV_SETARCH)
    set(KV_TSAN_LAUNCHER ${KV_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R)
  endif()
endif()

# The code of the GoogleTest programs is compiled without optimisation in every tree:
# the code under test keeps the tree's flags, and unoptimised test code compiles in half
# the time (most of the build's time goes to the tests).
set(KV_TEST_COMPILE_OPTIONS -O0)

# Every target finds headers from the top of the tree: "foundation/KCFixedString.h".
include_directories(${PROJECT_SOURCE_DIR})
