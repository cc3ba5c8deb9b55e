# tallymond_add_tests(AREA [LIBS ...]): one test program per area; an area's
# tests may be grouped in subfolders, each with the same three kinds:
#   tests/AREA[/GROUP]/*_test.cpp         platform-neutral: natively, and under Wine in the Windows build
#   tests/AREA[/GROUP]/native/*_test.cpp  natively only (they use Linux tools)
#   tests/AREA[/GROUP]/win/*_test.cpp     Windows only (run under Wine)
# Native tests are registered one by one; a Windows program is one ctest test,
# since listing its tests would start Wine at build time.
function(tallymond_add_tests area)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${area}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "/native/[^/]*$")
  else()
    list(FILTER srcs EXCLUDE REGEX "/win/[^/]*$")
  endif()
  if(NOT srcs)
    return()
  endif()
  set(exe tm_${area}_tests)
  add_executable(${exe} ${srcs})
  target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${exe} PRIVATE ${T_LIBS} tm_testsupport GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    TM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(WIN32)
    add_test(NAME ${area}_wine COMMAND ${exe})
    set_tests_properties(${area}_wine PROPERTIES LABELS "${area};wine" TIMEOUT 600)
  else()
    gtest_discover_tests(${exe} PROPERTIES LABELS ${area} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
