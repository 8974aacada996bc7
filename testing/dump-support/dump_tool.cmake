# dump_tool(<name> LIBRARY_SOURCES <files>... [DEPENDS <targets>...] [IDENTIFY_CHECK <script>])
# A picture tool in testing/: the library <name>-lib (its headers in src/), the program <name> from
# src/<name_>_main.cpp, and the unit tests <name_>_tests from tests/<name_>_test.cpp, where <name_> is
# the name with "_" for "-". With IDENTIFY_CHECK the test <name_>_opens_in_identify runs that script
# with the program, ImageMagick's identify and a scratch folder, so an outside tool reads what the
# program writes.
function(dump_tool name)
  cmake_parse_arguments(ARG "" "IDENTIFY_CHECK" "LIBRARY_SOURCES;DEPENDS" ${ARGN})
  string(REPLACE "-" "_" under "${name}")
  add_library(${name}-lib STATIC ${ARG_LIBRARY_SOURCES})
  target_include_directories(${name}-lib PUBLIC src)
  target_link_libraries(${name}-lib PUBLIC dump-support ${ARG_DEPENDS})
  tellan_target_defaults(${name}-lib)

  add_executable(${name} src/${under}_main.cpp)
  target_link_libraries(${name} PRIVATE ${name}-lib)
  tellan_target_defaults(${name})

  if(TELLAN_BUILD_TESTS)
    tellan_tests(${under}_tests SOURCES tests/${under}_test.cpp DEPENDS ${name}-lib)
    find_program(DUMP_TOOL_IDENTIFY identify)
    if(ARG_IDENTIFY_CHECK AND DUMP_TOOL_IDENTIFY)
      add_test(NAME ${under}_opens_in_identify
               COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_IDENTIFY_CHECK}" $<TARGET_FILE:${name}>
                       "${DUMP_TOOL_IDENTIFY}" "${CMAKE_CURRENT_BINARY_DIR}/check")
    endif()
  endif()
endfunction()
