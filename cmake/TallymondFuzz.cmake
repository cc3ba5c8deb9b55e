# libFuzzer harnesses, built with -DTALLYMOND_FUZZ=ON by clang (the
# Makefile's sanitizer build, build/native, has them beside the tests;
# tools/fuzz.sh makes a harness-only tree elsewhere). Every library is
# compiled with coverage instrumentation and the address and
# undefined-behaviour sanitizers (the tests link them too: the sanitizer
# runtime stands in for the fuzzer's coverage hooks); each
# harness links only its own layer's library. Included before the libraries,
# so that its flags reach them.
#
# tallymond_add_fuzzers(AREA LIBS ...): one program per
# tests/AREA/fuzz/<Name>Fuzz.cpp (a new file needs no CMake edit), and one
# ctest test fuzz_<Name>Fuzz that fuzzes it for $FUZZ_SECONDS (default 5)
# from its seeds in tests/AREA/fuzz/seeds/<Name>Fuzz/ (none: an empty corpus).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR WIN32)
  message(FATAL_ERROR "TALLYMOND_FUZZ needs clang on Linux (CC=clang CXX=clang++)")
endif()

# As the sanitizer build: -O1, line tables for the reports.
foreach(_lang C CXX)
  set(CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endforeach()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer $<$<COMPILE_LANGUAGE:CXX>:-Wno-ignored-attributes>)
add_link_options(-fsanitize=address,undefined)
enable_testing()
add_custom_target(tm_fuzzers)

function(tallymond_add_fuzzers area)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  set(dir "${PROJECT_SOURCE_DIR}/tests/${area}/fuzz")
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*Fuzz.cpp")
  # A seed folder under a misspelt name would leave its harness on an empty corpus.
  file(GLOB seeds LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/seeds/*")
  foreach(seed ${seeds})
    get_filename_component(seedname "${seed}" NAME)
    if(NOT EXISTS "${dir}/${seedname}.cpp")
      message(FATAL_ERROR "${seed}: no harness ${seedname}.cpp for these seeds")
    endif()
  endforeach()
  foreach(src ${srcs})
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} EXCLUDE_FROM_ALL "${src}")
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/${area}" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${name} PRIVATE
      TM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TM_DEFINITIONS_FILE="${PROJECT_SOURCE_DIR}/scanner/core/data/vscandef.txt")
    add_dependencies(tm_fuzzers ${name})
    add_test(NAME fuzz_${name}
      COMMAND "${PROJECT_SOURCE_DIR}/tools/fuzz-run.sh" "$<TARGET_FILE:${name}>" "${dir}/seeds/${name}"
              "${PROJECT_BINARY_DIR}/fuzz-out")
    set_tests_properties(fuzz_${name} PROPERTIES LABELS "fuzz;${area}")
  endforeach()
endfunction()

