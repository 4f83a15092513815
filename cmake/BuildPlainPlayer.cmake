# cmake -DDIR=dir -DTARGETS=a,b,... [-DJOBS=n] -P BuildPlainPlayer.cmake
# Builds the named targets of the plain player's build tree with a job
# count of its own, so that the build inside the build does not run as
# many jobs again as the machine has processors: QZ_PLAIN_JOBS from the
# environment of the build, else JOBS given when the tree was configured,
# else the JOBS or CMAKE_BUILD_PARALLEL_LEVEL the outer build runs with
# (the project's make targets and CI set JOBS), else the build tool's own
# choice.
set(jobs "$ENV{QZ_PLAIN_JOBS}")
foreach(fallback "${JOBS}" "$ENV{JOBS}" "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
  if(jobs STREQUAL "")
    set(jobs "${fallback}")
  endif()
endforeach()
if(NOT jobs STREQUAL "" AND NOT jobs MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "QZ_PLAIN_JOBS must be a count of jobs, not \"${jobs}\"")
endif()
string(REPLACE "," ";" targets "${TARGETS}")
set(parallel)
if(NOT jobs STREQUAL "")
  set(parallel -j ${jobs})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${DIR} ${parallel} --target ${targets} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the plain player's build failed")
endif()
