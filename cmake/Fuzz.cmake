# trk_add_fuzzer(NAME SOURCES... LIBS... CORPUS dir)
#
# Builds a fuzz entry point (a source file defining LLVMFuzzerTestOneInput) as:
#  - a plain replay executable NAME that feeds every file of its arguments (or of
#    the folders given) to the entry point; CTest runs it over the seed corpus;
#  - with TRK_LIBFUZZER (clang only), a libFuzzer target NAME_libfuzzer as well.
#
# TRK_LIBFUZZER makes the whole tree a fuzzing tree: every object is built
# with coverage instrumentation (-fsanitize=fuzzer-no-link) and with ASan and
# UBSan, so that libFuzzer sees the paths taken inside the libraries under test
# and every finding stops the run. Only the entry points link libFuzzer itself.
# tools/fuzz.sh configures such a tree and runs the targets; it finds each
# target's seed corpus in fuzz_targets.txt of the build folder.
# Entry points that need files include "fuzz_scratch.h" (beside this file).
option(TRK_LIBFUZZER "Build a coverage-instrumented tree with libFuzzer targets (needs clang)" OFF)

set(TRK_FUZZ_TARGETS_FILE ${CMAKE_BINARY_DIR}/fuzz_targets.txt)
file(WRITE ${TRK_FUZZ_TARGETS_FILE} "")

if(TRK_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TRK_LIBFUZZER needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(trk_add_fuzzer name)
  cmake_parse_arguments(FZ "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${FZ_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cc)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
  target_link_libraries(${name} PRIVATE ${FZ_LIBS})
  if(FZ_CORPUS)
    add_test(NAME ${name}_corpus COMMAND ${name} ${FZ_CORPUS})
  endif()
  if(TRK_LIBFUZZER)
    add_executable(${name}_libfuzzer ${FZ_SOURCES})
    target_include_directories(${name}_libfuzzer PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_compile_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_libfuzzer PRIVATE ${FZ_LIBS})
    file(APPEND ${TRK_FUZZ_TARGETS_FILE} "${name}\t${FZ_CORPUS}\n")
  endif()
endfunction()
