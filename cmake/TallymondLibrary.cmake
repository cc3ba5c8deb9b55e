# tallymond_add_library(NAME FOLDER [LIBS ...]): one static library per
# subsystem folder. Sources may be grouped in subfolders; platform-neutral
# ones lie at a folder's top, Windows-only ones in its win/. Developer tools
# (tools/) build on their own, and main.cpp belongs to the program.
function(tallymond_add_library name folder)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${folder}/*.cpp")
  list(FILTER srcs EXCLUDE REGEX "/tools/[^/]*$")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT WIN32)
    list(FILTER srcs EXCLUDE REGEX "/win/[^/]*$")
  endif()
  if(NOT srcs)
    set(srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/scanner")
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  if(TALLYMOND_PCH)
    target_precompile_headers(${name} PRIVATE <algorithm> <cstdint> <cstring> <functional> <memory> <string> <vector>)
  endif()
endfunction()
