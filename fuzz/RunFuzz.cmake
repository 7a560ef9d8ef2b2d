# Builds the fuzz tree with clang and runs one target for a while with a fixed seed.
#   cmake -DSOURCE=<repo> -DMAIN_BUILD=<main build dir> -DBUILD=<fuzz build dir> -DTARGET=fuzz_chat_frames
#         -DSECONDS=60 [-DSEED=1] -P RunFuzz.cmake
# The main build dir must be built first (its common and platform libraries are linked).
if(NOT MAIN_BUILD)
  set(MAIN_BUILD ${SOURCE}/build)
endif()
if(NOT SEED)
  set(SEED 1)
endif()
find_program(CLANGXX NAMES clang++ clang++-14 REQUIRED)
if(NOT EXISTS ${BUILD}/build.ninja)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/fuzz -B ${BUILD} -G Ninja -DCMAKE_CXX_COMPILER=${CLANGXX}
                          -DMAIN_BUILD=${MAIN_BUILD}
                  RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "configuring the fuzz tree failed")
  endif()
endif()
set(jobs $ENV{JOBS})
if(NOT jobs)
  set(jobs 4)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET} -j ${jobs} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building ${TARGET} failed")
endif()

set(seeds ${BUILD}/seeds/${TARGET})
set(corpus ${BUILD}/corpus/${TARGET})
file(REMOVE_RECURSE ${seeds} ${corpus})
file(MAKE_DIRECTORY ${corpus} ${BUILD}/artifacts)
execute_process(COMMAND ${CMAKE_COMMAND} -E env FUZZ_WRITE_SEEDS=${seeds} ${BUILD}/${TARGET} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "writing the seeds failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                        ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
                        ${BUILD}/${TARGET} -seed=${SEED} -max_total_time=${SECONDS} -max_len=65536
                        -rss_limit_mb=2560 -timeout=30 -print_final_stats=1
                        -artifact_prefix=${BUILD}/artifacts/ ${corpus} ${seeds}
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "${TARGET} found a fault (exit ${rc}); the input is in ${BUILD}/artifacts")
endif()
