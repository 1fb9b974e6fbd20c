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

# How GoogleTest programs become CTest tests (kv_versioned_gtest and kv_gtest):
# - every test case is a CTest test of its own, run in a process of its own
#   (<prefix><Suite>.<Case>);
# - "shuffled.<program>" runs the whole program once more, its tests in a random order
#   (label "shuffled"), so that a test that depends on what ran before it in the same
#   process fails. The order's seed is on the first line of the output ("Randomizing
#   tests' orders with a seed of N"); GTEST_RANDOM_SEED=N repeats that order:
#   GTEST_RANDOM_SEED=N ctest --test-dir build -R '^shuffled\.platform_tests$' -V
# - In the ThreadSanitizer tree (KV_SANITIZE_THREAD) only the threaded suites are built
#   and registered: a program given TSAN <regex> is built from its test files whose
#   path matches the regular expression (and from all its files that are not
#   "*_test.cpp"), and "tsan.<program>" runs all of it, shuffled (label "tsan"). The
#   target kv_tsan_tests builds exactly those programs.
if(KV_SANITIZE_THREAD AND NOT TARGET kv_tsan_tests)
  add_custom_target(kv_tsan_tests)
endif()

# kv_gtest_sources(<out> <tsan regex> sources...): the sources of a program in this tree.
function(kv_gtest_sources out tsan_regex)
  set(kept ${ARGN})
  if(KV_SANITIZE_THREAD AND tsan_regex)
    set(kept "")
    foreach(s ${ARGN})
      if(NOT s MATCHES "_test\\.cpp$" OR s MATCHES "${tsan_regex}")
        list(APPEND kept ${s})
      endif()
    endforeach()
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# The test programs share one precompiled header of the test framework and the standard
# headers they use most (target kv_test_pch, compiled with the programs' flags): parsing
# them anew took a third of the time of every test file.
function(kv_test_precompiled_header target)
  if(NOT TARGET kv_test_pch)
    file(WRITE ${CMAKE_BINARY_DIR}/kv_test_pch.cpp "int main() { return 0; }\n")
    add_executable(kv_test_pch EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/kv_test_pch.cpp)
    target_link_libraries(kv_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(kv_test_pch PRIVATE ${KV_TEST_COMPILE_OPTIONS})
    target_precompile_headers(kv_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <cstdint> <cstring> <filesystem>
      <fstream> <functional> <map> <memory> <mutex> <sstream> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM kv_test_pch)
endfunction()

function(kv_register_gtest target prefix tsan_regex environment)
  # -Winvalid-pch: a precompiled header that does not fit the program's flags is reported.
  target_compile_options(${target} PRIVATE ${KV_TEST_COMPILE_OPTIONS} -Winvalid-pch)
  kv_test_precompiled_header(${target})
  set(env_property "")
  if(environment)
    set(env_property ENVIRONMENT "${environment}")
  endif()
  if(KV_SANITIZE_THREAD)
    if(tsan_regex)
      add_test(NAME tsan.${target} COMMAND ${KV_TSAN_LAUNCHER} $<TARGET_FILE:${target}> --gtest_shuffle)
      set_tests_properties(tsan.${target} PROPERTIES LABELS tsan ${env_property})
      add_dependencies(kv_tsan_tests ${target})
    endif()
    return()
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST PROPERTIES ${env_property})
  add_test(NAME shuffled.${target} COMMAND ${target} --gtest_shuffle)
  set_tests_properties(shuffled.${target} PROPERTIES LABELS shuffled ${env_property})
endfunction()

# kv_versioned_gtest(<name> SOURCES ... LINK_VERSIONED ... [LINK ...] [TSAN regex])
# One GoogleTest program per build, <name>_b13 and <name>_b15, whose tests are
# registered with CTest as b13.<Suite>.<Case> and b15.<Suite>.<Case>. TSAN: the test
# files that run under ThreadSanitizer (build 15 only), as a regular expression.
function(kv_versioned_gtest name)
  cmake_parse_arguments(ARG "" "TSAN" "SOURCES;LINK;LINK_VERSIONED" ${ARGN})
  foreach(b ${KV_BUILDS})
    set(tsan "")
    if(b EQUAL 15)
      set(tsan "${ARG_TSAN}")
    endif()
    kv_gtest_sources(sources "${tsan}" ${ARG_SOURCES})
    add_executable(${name}_b${b} ${sources})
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
    kv_register_gtest(${name}_b${b} "b${b}." "${tsan}" "KV_TEST_BUILD=${b}")
  endforeach()
endfunction()

# kv_gtest(<name> SOURCES ... [LINK ...] [TSAN regex]): a GoogleTest program for code
# that is built once.
function(kv_gtest name)
  cmake_parse_arguments(ARG "" "TSAN" "SOURCES;LINK" ${ARGN})
  kv_gtest_sources(sources "${ARG_TSAN}" ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  kv_register_gtest(${name} "" "${ARG_TSAN}" "")
endfunction()
