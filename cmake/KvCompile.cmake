# Compiler settings shared by every target: warnings, ccache, sanitizers.

find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KV_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every target finds headers from the top of the tree: "foundation/KCFixedString.h".
include_directories(${PROJECT_SOURCE_DIR})
