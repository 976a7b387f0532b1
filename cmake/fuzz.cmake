# Fuzz harnesses. Each harness is one LLVMFuzzerTestOneInput over one parser
# of outside data, with a seed corpus in tests/fuzz/corpus/<name>/.
#
#   upd_fuzz_harness(name SOURCES... LIBS...)
#
# Host build (gcc, ASan/UBSan): fuzz_replay_<name>, the harness with a main
# that runs it once on every corpus file, and the ctest of the same name
# (label fuzz), so that every test run replays the corpus.
# Fuzz build (-DUPD_FUZZ=ON, clang, as `make fuzz` configures it):
# fuzz_<name>, the harness linked with libFuzzer; `fuzz_all` builds them all.

option(UPD_FUZZ "build the libFuzzer harnesses (clang) instead of their replay tests" OFF)

if(UPD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "UPD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage feedback for every library the harnesses reach; the sanitizers
  # come from the host flavour's UPD_SANITIZE, which the fuzz build keeps on.
  add_compile_options(-fsanitize=fuzzer-no-link
                      -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz-coverage-ignore.txt)
endif()

function(upd_fuzz_harness name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${UPD_ROOT}/tests/fuzz/corpus/${name})
  if(UPD_FUZZ)
    set(exe fuzz_${name})
    add_executable(${exe} ${F_SOURCES})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(NOT TARGET fuzz_all)
      add_custom_target(fuzz_all)
    endif()
    add_dependencies(fuzz_all ${exe})
  else()
    set(exe fuzz_replay_${name})
    add_executable(${exe} ${F_SOURCES} ${UPD_ROOT}/tests/fuzz/Replay.cpp)
    add_test(NAME ${exe} COMMAND ${exe} ${corpus})
    set_tests_properties(${exe} PROPERTIES LABELS fuzz)
  endif()
  target_compile_options(${exe} PRIVATE -Wall -Wextra -Werror)
  target_include_directories(${exe} PRIVATE ${UPD_ROOT})
  target_link_libraries(${exe} PRIVATE ${F_LIBS})
endfunction()
