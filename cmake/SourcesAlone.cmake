# cmake -DBUILD_DIR=<build folder> -P SourcesAlone.cmake
#
# A unity build compiles each target as one source, so a source that misses an include of its own
# still compiles when an earlier source of the same target has it. From the build's compile commands
# this writes <build folder>/sources-alone/build.ninja, which compiles (syntax only) every source of a
# unity target alone, with its target's own command: `ninja -C <build folder>/sources-alone` after the
# build. It is incremental, like any ninja build. The first source of a target the build compiled
# needs no check: nothing comes before it in the unity source.

cmake_minimum_required(VERSION 3.25)

if(NOT BUILD_DIR)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<build folder> -P SourcesAlone.cmake")
endif()
get_filename_component(build_dir "${BUILD_DIR}" ABSOLUTE)
set(database "${build_dir}/compile_commands.json")
if(NOT EXISTS "${database}")
  message(FATAL_ERROR "${database} does not exist: configure the build first")
endif()
set(out_dir "${build_dir}/sources-alone")
file(MAKE_DIRECTORY "${out_dir}")

# Paths in a ninja build line: "$", " " and ":" are escaped with "$".
function(ninja_path out path)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "$ " path "${path}")
  string(REPLACE ":" "$:" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

file(READ "${database}" db)
string(JSON count LENGTH "${db}")
set(edges "")
set(checked 0)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON unity GET "${db}" ${i} file)
    if(NOT unity MATCHES "/unity_[0-9]+_cxx\\.cxx$" OR NOT EXISTS "${unity}")
      continue()  # compiled on its own already
    endif()
    file(STRINGS "${unity}" sources REGEX "^#include \"")
    list(TRANSFORM sources REPLACE "^#include \"(.*)\"$" "\\1")
    string(JSON directory GET "${db}" ${i} directory)
    string(JSON command GET "${db}" ${i} command)
    set(first 0)
    if(command MATCHES " -o ([^ ]+)")
      set(object "${CMAKE_MATCH_1}")
      if(NOT IS_ABSOLUTE "${object}")
        set(object "${directory}/${object}")
      endif()
      if(EXISTS "${object}")
        set(first 1)
      endif()
    endif()

    # The same compile, without its object, dependency file and input: those are this check's own.
    string(REGEX REPLACE " -MD -MT [^ ]+ -MF [^ ]+" "" command "${command}")
    string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
    string(REGEX REPLACE " -c [^ ]+$" "" command "${command}")
    string(REPLACE "$" "$$" command "${command}")

    get_filename_component(unity_dir "${unity}" DIRECTORY)
    file(RELATIVE_PATH unity_rel "${build_dir}" "${unity_dir}")
    set(n 0)
    foreach(source IN LISTS sources)
      if(n GREATER_EQUAL first)
        get_filename_component(name "${source}" NAME)
        ninja_path(stamp_path "${out_dir}/${unity_rel}/${n}_${name}.stamp")
        ninja_path(source_path "${source}")
        string(APPEND edges "build ${stamp_path}: alone ${source_path}\n"
                            "  directory = ${directory}\n"
                            "  compile = ${command}\n")
        math(EXPR checked "${checked} + 1")
      endif()
      math(EXPR n "${n} + 1")
    endforeach()
  endforeach()
endif()

string(CONCAT ninja "ninja_required_version = 1.10\n\n"
                    "rule alone\n"
                    "  command = cd $directory && $compile -fsyntax-only -MD -MT $out -MF $out.d $in && touch $out\n"
                    "  depfile = $out.d\n"
                    "  deps = gcc\n"
                    "  description = Checking $in alone\n\n"
                    "${edges}")
# Written only when it changes, so ninja keeps its record of what is up to date.
set(file "${out_dir}/build.ninja")
set(old "")
if(EXISTS "${file}")
  file(READ "${file}" old)
endif()
if(NOT old STREQUAL ninja)
  file(WRITE "${file}" "${ninja}")
endif()
message(STATUS "sources-alone: ${checked} sources to check alone")
