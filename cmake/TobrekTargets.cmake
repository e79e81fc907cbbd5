# One library per top folder. Sources are found by name so that adding a file
# needs no edit here:
#   foo.cpp        -> the library
#   foo_test.cpp   -> the library's one GoogleTest executable (<lib>_tests)
#   foo_fuzz.cpp   -> a libFuzzer target fuzz_foo (only with TOBREK_FUZZ; its
#                     test is added by tobrek_fuzz_tests)
# Files under testdata/ and the folder's main.cpp are never library sources.
# Headers are included from the folder (core/, app/) or, with QUALIFIED, from
# the repository root by the folder's own name ("opt/plan.hpp").
function(tobrek_library name)
  cmake_parse_arguments(ARG "QUALIFIED" "ONLY" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  set(include_dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_QUALIFIED)
    get_filename_component(include_dir ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  endif()
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER all_sources EXCLUDE REGEX "/testdata/")
  # ONLY: keep just the sources whose path matches (a part of a library).
  if(ARG_ONLY)
    list(FILTER all_sources INCLUDE REGEX "${ARG_ONLY}")
  endif()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER all_sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set(lib_sources ${all_sources})
  list(FILTER lib_sources EXCLUDE REGEX "(_test|_fuzz)\\.cpp$")
  list(FILTER lib_sources EXCLUDE REGEX "/main\\.cpp$")
  set(test_sources ${all_sources})
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")
  set(fuzz_sources ${all_sources})
  list(FILTER fuzz_sources INCLUDE REGEX "_fuzz\\.cpp$")

  if(lib_sources)
    add_library(${name} STATIC ${lib_sources})
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(TOBREK_FUZZ)
      # Library code must be instrumented too, or the fuzzer is blind in it.
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_dir})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  if(TOBREK_FUZZ)
    foreach(src IN LISTS fuzz_sources)
      get_filename_component(stem ${src} NAME_WE)
      set(target fuzz_${stem})
      string(REGEX REPLACE "_fuzz$" "" target ${target})
      add_executable(${target} ${src})
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${target} PRIVATE ${name} tobrek_source_dir)
      # Its bounded run is added once every target is known.
      set_property(GLOBAL APPEND PROPERTY tobrek_fuzz_targets ${target})
      file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}_corpus)
    endforeach()
  elseif(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} tobrek_source_dir
                          GTest::gtest GTest::gmock GTest::gtest_main)
    if(TOBREK_PCH)
      set_target_properties(${name}_tests PROPERTIES TOBREK_SOURCE_DIR_IN_PCH ON)
      target_precompile_headers(${name}_tests PRIVATE ${TOBREK_SOURCE_DIR_HEADER} <gtest/gtest.h>)
    endif()
    target_compile_options(${name}_tests PRIVATE
                           "$<$<CONFIG:RelWithDebInfo,Release>:${TOBREK_TEST_OPTIONS}>")
    gtest_discover_tests(${name}_tests
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS ${name})
  endif()
endfunction()

# Fuzzing is a test like any other: it must end. The targets share one budget
# (TOBREK_FUZZ_BUDGET seconds in all), so that a new target makes each run
# shorter, not CI longer.
function(tobrek_fuzz_tests)
  get_property(targets GLOBAL PROPERTY tobrek_fuzz_targets)
  list(LENGTH targets count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR seconds "${TOBREK_FUZZ_BUDGET} / ${count}")
  if(seconds LESS 1)
    set(seconds 1)
  endif()
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} BINARY_DIR)
    add_test(NAME ${target}
             COMMAND ${target} -max_total_time=${seconds}
                     -rss_limit_mb=4096 -print_final_stats=0 ${dir}/${target}_corpus)
  endforeach()
endfunction()
