# How this build's programs run on this machine, learnt by running one: a tiny
# program (program_probe.c) built with the build's own toolchain and run the
# way the tests and the benchmark run theirs. Some machines run 32-bit code and
# some refuse it, so nothing short of that tells.
#   linux-x86     natively where the probe runs directly, else under the
#                 toolchain's emulator (qemu-i386)
#   linux-arm64   under the toolchain's emulator (qemu-aarch64), like every
#                 64-bit cross build with one: no probe
#   windows-x86   under Wine's WoW64 mode where the probe runs there; where it
#                 does not, the build's programs cannot run here at all
# Sets QUOREL_RUN_PROGRAMS (OFF where a cross build has no way to run its
# programs), QUOREL_CANNOT_RUN (the probe's output where they cannot run here,
# else empty) and QUOREL_PROGRAM_ENVIRONMENT (what each run needs: a Wine
# prefix of the build's own). Writes the verdict to how-programs-run.txt in the
# build folder for the scripts: its first line is "natively", "emulator" or
# "cannot", the rest says why.

# add_test(NAME name COMMAND ...) for a program of this build, run with what
# each run needs; where the build's programs cannot run here, the test reports
# itself skipped with the probe's output as the reason.
function(quorel_add_program_test name)
  if(QUOREL_CANNOT_RUN)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${QUOREL_CANNOT_RUN}")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
  else()
    add_test(NAME ${name} COMMAND ${ARGN})
    if(QUOREL_PROGRAM_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QUOREL_PROGRAM_ENVIRONMENT}")
    endif()
  endif()
endfunction()

set(QUOREL_CANNOT_RUN "")
set(QUOREL_PROGRAM_ENVIRONMENT "")
if(WIN32)
  set(QUOREL_PROGRAM_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine;WINEDEBUG=-all")
endif()
if(NOT CMAKE_CROSSCOMPILING)
  set(QUOREL_RUN_PROGRAMS ON)
  file(WRITE ${CMAKE_BINARY_DIR}/how-programs-run.txt "natively\n")
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(QUOREL_RUN_PROGRAMS OFF)
  file(WRITE ${CMAKE_BINARY_DIR}/how-programs-run.txt "cannot\nno emulator for this cross build\n")
  return()
endif()
set(QUOREL_RUN_PROGRAMS ON)

# The build's Wine prefix is made here, once, and its server left to end:
# programs that start together in a prefix that does not exist yet race to
# make it, and one of them can lose its server as it starts. Making one takes
# 10-13 s of wineboot and copying one 2 s, so one made by this Wine with this
# runner (wine64 or wow64.sh) is kept in the cache and copied: made under a
# lock and moved into place whole, so that builds configured at once make it
# once and one cut short leaves nothing half made. Where Wine does not start,
# nothing is made: the tests' runs then say what is missing.
function(quorel_make_wine_prefix)
  set(prefix ${CMAKE_BINARY_DIR}/wine)
  if(EXISTS ${prefix}/system.reg)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --version
                  RESULT_VARIABLE status OUTPUT_VARIABLE wine ERROR_QUIET)
  if(NOT status EQUAL 0)
    return()
  endif()
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 runner)
  get_filename_component(runner ${runner} NAME_WE)
  string(SHA256 key "${runner} ${wine}")
  string(SUBSTRING ${key} 0 16 key)
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quorel_cache.cmake)
  quorel_cache_dir(cache)
  set(kept ${cache}/wine-prefix-${runner}-${key})
  find_program(QUOREL_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(QUOREL_WINESERVER NAMES wineserver)
  file(LOCK ${kept}.lock GUARD FUNCTION TIMEOUT 600)
  if(NOT EXISTS ${kept}/system.reg)
    message(STATUS "quorel: making a Wine prefix for ${runner} into ${kept}")
    file(REMOVE_RECURSE ${kept}.work ${kept})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${kept}.work WINEDEBUG=-all
                            ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                    OUTPUT_QUIET ERROR_QUIET)
    if(QUOREL_WINESERVER)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${kept}.work ${QUOREL_WINESERVER} -w)
    endif()
    if(NOT EXISTS ${kept}.work/system.reg)
      file(REMOVE_RECURSE ${kept}.work)
      return()
    endif()
    file(RENAME ${kept}.work ${kept})
  endif()
  # cp -a: a prefix holds links to / and to devices, which must stay links.
  file(REMOVE_RECURSE ${prefix} ${prefix}.work)
  execute_process(COMMAND cp -a ${kept} ${prefix}.work RESULT_VARIABLE status)
  if(status EQUAL 0)
    file(RENAME ${prefix}.work ${prefix})
  endif()
endfunction()
if(WIN32)
  quorel_make_wine_prefix()
  # Every start of a program goes through wine_start.sh, which starts it once
  # more where Wine itself failed to (it says when).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_start.sh ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  file(WRITE ${CMAKE_BINARY_DIR}/how-programs-run.txt "emulator\n")
  return()
endif()

# The probe's output, one line; empty where it printed what it should.
function(quorel_run_probe result)
  set(probe ${CMAKE_BINARY_DIR}/program-probe${CMAKE_EXECUTABLE_SUFFIX})
  try_compile(built SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program_probe.c COPY_FILE ${probe})
  if(NOT built)
    set(${result} "the probe did not build with this build's compiler" PARENT_SCOPE)
    return()
  endif()
  set(runner ${ARGN})
  if(NOT runner)
    # Run by bash, which reports a program the kernel refuses as such, where a
    # plain exec would read the file as a shell script and report its syntax.
    set(runner bash -c "\"\$0\"")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${QUOREL_PROGRAM_ENVIRONMENT} ${runner} ${probe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status STREQUAL "0" AND output MATCHES "^probe ran: 32-bit program\r?\n$")
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "[\r\n]+" " " output "${output}")
  string(STRIP "${output}" output)
  if(output STREQUAL "")
    set(output "no output, exit status: ${status}")
  endif()
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
if(WIN32)
  quorel_run_probe(QUOREL_CANNOT_RUN ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(QUOREL_CANNOT_RUN)
    message(WARNING "quorel: 32-bit Windows programs do not run here under ${emulator}, "
                    "so this build's tests and benchmark are skipped. The probe's output: ${QUOREL_CANNOT_RUN}")
    file(WRITE ${CMAKE_BINARY_DIR}/how-programs-run.txt "cannot\n${QUOREL_CANNOT_RUN}\n")
  else()
    message(STATUS "quorel: 32-bit Windows programs run here under ${emulator}")
    file(WRITE ${CMAKE_BINARY_DIR}/how-programs-run.txt "emulator\n")
  endif()
else()
  quorel_run_probe(why)
  if(why)
    message(STATUS "quorel: 32-bit programs do not run natively here (${why}): they run under ${emulator}")
    file(WRITE ${CMAKE_BINARY_DIR}/how-programs-run.txt "emulator\n${why}\n")
  else()
    message(STATUS "quorel: 32-bit programs run natively here: no emulator")
    set(CMAKE_CROSSCOMPILING_EMULATOR "")
    file(WRITE ${CMAKE_BINARY_DIR}/how-programs-run.txt "natively\n")
  endif()
endif()
