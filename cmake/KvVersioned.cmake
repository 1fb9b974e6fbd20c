# The foundation library is one source tree compiled twice: build 13 (exported by
# the library modules) and build 15 (compiled into the shell). Each build has its
# own versioned namespace, chosen by KV_BUILD in foundation/KVBuild.h.

# The 32-bit tree makes build 13 only: build 15 belongs to the 64-bit shell.
if(KV_32BIT)
  set(KV_BUILDS 13)
else()
  set(KV_BUILDS 13 15)
endif()

# kv_versioned_library(<base> SOURCES ... [LINK ...] [LINK_VERSIONED ...])
# Makes <base>13 and <base>15: static libraries of position-independent code,
# plus object libraries <base>13_obj and <base>15_obj for modules that export them.
# LINK_VERSIONED names other versioned bases; each build links its own build of them.
function(kv_versioned_library base)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LINK_VERSIONED" ${ARGN})
  foreach(b ${KV_BUILDS})
    add_library(${base}${b}_obj OBJECT ${ARG_SOURCES})
    target_compile_definitions(${base}${b}_obj PUBLIC KV_BUILD=${b})
    target_link_libraries(${base}${b}_obj PUBLIC ${ARG_LINK})
    foreach(v ${ARG_LINK_VERSIONED})
      target_link_libraries(${base}${b}_obj PUBLIC ${v}${b})
    endforeach()
    add_library(${base}${b} STATIC)
    target_link_libraries(${base}${b} PUBLIC ${base}${b}_obj)
  endforeach()
endfunction()

# Tests of the 32-bit tree run under the emulator and are told so.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(KV_TEST_EMULATOR_ENV "KV_UNDER_EMULATOR=1")
else()
  set(KV_TEST_EMULATOR_ENV "KV_UNDER_EMULATOR=0")
endif()

# kv_versioned_gtest(<name> SOURCES ... LINK_VERSIONED ... [LINK ...])
# One GoogleTest program per build, <name>_b13 and <name>_b15, whose tests are
# registered with CTest as b13.<Suite>.<Case> and b15.<Suite>.<Case>.
function(kv_versioned_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LINK_VERSIONED" ${ARGN})
  foreach(b ${KV_BUILDS})
    add_executable(${name}_b${b} ${ARG_SOURCES})
    foreach(v ${ARG_LINK_VERSIONED})
      if(TARGET KvFoundationModule_${v}${b})
        # The 32-bit tree tests the module kvcore32 itself, which holds this build.
        get_target_property(module KvFoundationModule_${v}${b} KV_MODULE)
        target_link_libraries(${name}_b${b} PRIVATE ${module})
      else()
        target_link_libraries(${name}_b${b} PRIVATE ${v}${b})
      endif()
    endforeach()
    target_link_libraries(${name}_b${b} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_b${b} TEST_PREFIX "b${b}." DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "KV_TEST_BUILD=${b};${KV_TEST_EMULATOR_ENV}")
  endforeach()
endfunction()

# kv_gtest(<name> SOURCES ... [LINK ...]): a GoogleTest program for code that is
# built once.
function(kv_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${KV_TEST_EMULATOR_ENV}")
endfunction()
