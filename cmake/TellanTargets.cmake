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

# tellan_precompile_headers(<target> <header>...)
# Gives <target> a precompiled header of <header>s, but only if it compiles more than one source: a
# unity build with one batch (the "ci" and "tsan" presets) compiles a target as one source, and a
# precompiled header there is built once and read once, which costs more than it saves. Decided at
# the end of the calling directory, so source properties set after the call count.
function(tellan_precompile_headers target)
  set(args "")
  foreach(arg IN LISTS ARGN)
    string(APPEND args " [==[${arg}]==]")
  endforeach()
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _tellan_precompile_headers_if_shared [==[${target}]==]${args})")
endfunction()

function(_tellan_precompile_headers_if_shared target)
  tellan_cxx_compiles(compiles ${target})
  if(compiles LESS 2)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # A precompiled header without a timestamp, so that ccache can cache the compiles that read it.
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# tellan_cxx_compiles(<out> <target>)
# How many compiles the C++ sources of <target> make: one per source, or in a unity build one per
# batch (or group) plus one per source kept out of the batches. A source named by a generator
# expression counts as one compile of its own.
function(tellan_cxx_compiles out target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(mode ${target} UNITY_BUILD_MODE)
  if(NOT batch_size MATCHES "^[0-9]+$")
    set(batch_size 8)  # CMake's default
  endif()
  set(alone 0)
  set(batched 0)
  set(groups "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      math(EXPR alone "${alone} + 1")
      continue()
    endif()
    get_filename_component(extension "${source}" LAST_EXT)
    string(REGEX REPLACE "^\\." "" extension "${extension}")
    get_source_file_property(header_only "${source}" TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
    if(NOT extension IN_LIST CMAKE_CXX_SOURCE_FILE_EXTENSIONS OR header_only)
      continue()
    endif()
    # CMake keeps these out of a unity source.
    get_source_file_property(kept_out "${source}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${source}" TARGET_DIRECTORY ${target} ${property})
      if(NOT value STREQUAL "" AND NOT value STREQUAL "NOTFOUND")
        set(kept_out TRUE)
      endif()
    endforeach()
    get_source_file_property(group "${source}" TARGET_DIRECTORY ${target} UNITY_GROUP)
    if(NOT unity OR kept_out OR (mode STREQUAL "GROUP" AND NOT group))
      math(EXPR alone "${alone} + 1")
    elseif(mode STREQUAL "GROUP")
      list(APPEND groups "${group}")
    else()
      math(EXPR batched "${batched} + 1")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES groups)
  list(LENGTH groups batches)
  if(batched GREATER 0 AND batch_size EQUAL 0)
    math(EXPR batches "${batches} + 1")
  elseif(batched GREATER 0)
    math(EXPR batches "${batches} + (${batched} + ${batch_size} - 1) / ${batch_size}")
  endif()
  math(EXPR total "${alone} + ${batches}")
  set(${out} ${total} PARENT_SCOPE)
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
  # Every test source includes the test framework; with a precompiled header it is parsed once per
  # executable rather than once per source.
  tellan_precompile_headers(${name} <gtest/gtest.h> <gmock/gmock.h>)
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
