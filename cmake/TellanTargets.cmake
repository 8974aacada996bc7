# One place for the flags every target gets, so no target is built differently by accident.

function(tellan_target_defaults target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wnull-dereference -Wimplicit-fallthrough
    # Designated initialisers that leave defaulted members out are the intended style.
    -Wno-missing-field-initializers)
  if(TELLAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # The libraries carry the fuzzers' coverage; the fuzz targets link them (see fuzz/CMakeLists.txt),
  # and the tests and tools of the same build link them unchanged.
  if(TELLAN_FUZZ AND type STREQUAL "STATIC_LIBRARY")
    tellan_fuzz_coverage(${target})
  endif()
  if(TELLAN_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
  if(TELLAN_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
    # The ThreadSanitizer build compiles every library, so each is compiled once by GCC with the
    # warnings above even where only Clang builds the tests.
    if(type STREQUAL "STATIC_LIBRARY")
      add_dependencies(libraries ${target})
    endif()
  endif()
endfunction()

# Coverage for libFuzzer, without its main (the fuzz targets add that when they link).
function(tellan_fuzz_coverage target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
endfunction()

# tellan_tests(<name> SOURCES <files>... DEPENDS <targets>... [THREAD_TESTS <gtest filter>])
# One GoogleTest executable; every test in it is registered with CTest. THREAD_TESTS names the tests
# of code that runs threads (or of code only GCC compiles its own way): a ThreadSanitizer build
# (TELLAN_TSAN) builds only the executables that have some (the "tsan" preset's thread-tests target)
# and registers only those tests, labelled "threads"; the other executables are defined but neither
# built nor registered there.
function(tellan_tests name)
  if(NOT TELLAN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "THREAD_TESTS" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  tellan_target_defaults(${name})
  # Every test source includes the test framework; it is parsed once per executable.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  if(TELLAN_TSAN AND NOT ARG_THREAD_TESTS)
    return()
  elseif(TELLAN_TSAN)
    add_dependencies(thread-tests ${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 TEST_FILTER "${ARG_THREAD_TESTS}"
      PROPERTIES LABELS threads ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endfunction()

# tellan_component(<name> [DEPENDS <targets>...] [PRIVATE_DEPENDS <targets>...] [TEST_DEPENDS <targets>...]
#                  [THREAD_TESTS <gtest filter>])
# A component is one library: public headers in include/<name>/, sources anywhere under src/, tests
# in tests/*_test.cpp (one test executable, <name>_tests). A component without sources yet is an
# interface library so others can already name it.
function(tellan_component name)
  cmake_parse_arguments(ARG "" "THREAD_TESTS" "DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    tellan_target_defaults(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp")
  if(tests)
    tellan_tests(${name}_tests SOURCES ${tests} DEPENDS ${name} ${ARG_TEST_DEPENDS} THREAD_TESTS "${ARG_THREAD_TESTS}")
  endif()
endfunction()
