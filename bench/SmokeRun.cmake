# One short run of a Google Benchmark program as a test: every benchmark must run and report no error.
# Google Benchmark exits with 0 even when a benchmark gave up with SkipWithError, so the JSON it writes is
# read back and each benchmark's error_occurred decides.
#   cmake -DBENCH=PROGRAM -DOUT=FILE.json [-DFILTER=REGEX] -P SmokeRun.cmake
# Nothing here is about speed: the minimal time only keeps the run short.
if(NOT BENCH OR NOT OUT)
    message(FATAL_ERROR "usage: cmake -DBENCH=PROGRAM -DOUT=FILE.json -P SmokeRun.cmake")
endif()

get_filename_component(outDir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${outDir}")
file(REMOVE "${OUT}")
set(only)
if(FILTER)
    set(only "--benchmark_filter=${FILTER}")
endif()
execute_process(COMMAND "${BENCH}" --benchmark_min_time=0.01 "--benchmark_out=${OUT}"
                        --benchmark_out_format=json ${only}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${BENCH} ended with ${status}")
endif()
if(NOT EXISTS "${OUT}")
    message(FATAL_ERROR "${BENCH} wrote no results to ${OUT}")
endif()

file(READ "${OUT}" results)
if(results STREQUAL "")
    message(FATAL_ERROR "${BENCH} ran no benchmark")
endif()
string(JSON count ERROR_VARIABLE parseError LENGTH "${results}" benchmarks)
if(parseError)
    message(FATAL_ERROR "${OUT}: no list of benchmarks: ${parseError}")
endif()
if(count EQUAL 0)
    message(FATAL_ERROR "${BENCH} ran no benchmark")
endif()

set(failed 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${results}" benchmarks ${i} name)
    string(JSON errorOccurred ERROR_VARIABLE missing GET "${results}" benchmarks ${i} error_occurred)
    if(NOT missing AND errorOccurred)
        string(JSON why ERROR_VARIABLE noMessage GET "${results}" benchmarks ${i} error_message)
        message(SEND_ERROR "${name}: ${why}")
        math(EXPR failed "${failed} + 1")
    endif()
endforeach()
if(failed GREATER 0)
    message(FATAL_ERROR "${failed} of ${count} benchmarks reported an error")
endif()
message(STATUS "${count} benchmarks ran without an error")
