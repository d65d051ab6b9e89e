# GoogleTest for the tests: the installed package where there is one for this
# target; else built once per toolchain from its sources (Debian's `googletest`
# package ships them; QUOREL_GOOGLETEST_SOURCE_DIR names another copy) and
# kept in the cache (QUOREL_CACHE, else ~/.cache/quorel), where every later
# build with the same toolchain, compiler and sources finds it. Sets
# QUOREL_HAVE_GTEST.
find_package(GTest CONFIG QUIET)
if(NOT GTest_FOUND AND NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
endif()
if(GTest_FOUND)
  set(QUOREL_HAVE_GTEST ON)
  return()
endif()

# Sources: <prefix>/src/googletest under the machine's own prefixes, never
# re-rooted into a cross toolchain's sysroot.
set(_quorel_gtest_roots)
foreach(_prefix IN LISTS CMAKE_SYSTEM_PREFIX_PATH)
  list(APPEND _quorel_gtest_roots ${_prefix}/src)
endforeach()
find_path(QUOREL_GOOGLETEST_SOURCE_DIR
  NAMES googletest/include/gtest/gtest.h
  PATHS ${_quorel_gtest_roots}
  PATH_SUFFIXES googletest
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "GoogleTest's source tree, built with the tests where no package fits this target")
if(NOT QUOREL_GOOGLETEST_SOURCE_DIR OR NOT EXISTS ${QUOREL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  set(QUOREL_HAVE_GTEST OFF)
  return()
endif()

# The cache's key: what the built library depends on.
set(_quorel_gtest_key "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${QUOREL_GOOGLETEST_SOURCE_DIR}")
foreach(_file IN ITEMS ${CMAKE_TOOLCHAIN_FILE} ${QUOREL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt
                       ${QUOREL_GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt)
  file(SHA256 ${_file} _hash)
  string(APPEND _quorel_gtest_key " ${_hash}")
endforeach()
if(CMAKE_TOOLCHAIN_FILE MATCHES "windows")
  file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/mingw.cmake _hash)
  string(APPEND _quorel_gtest_key " ${_hash}")
endif()
string(SHA256 _quorel_gtest_key "${_quorel_gtest_key}")
string(SUBSTRING ${_quorel_gtest_key} 0 16 _quorel_gtest_key)
include(${CMAKE_CURRENT_LIST_DIR}/quorel_cache.cmake)
quorel_cache_dir(_quorel_cache)
get_filename_component(_quorel_toolchain ${CMAKE_TOOLCHAIN_FILE} NAME_WE)
set(_quorel_gtest_prefix ${_quorel_cache}/googletest-${_quorel_toolchain}-${_quorel_gtest_key})

# Built under a lock, so that builds configured at once build it once; moved
# into place whole, so that a build cut short leaves nothing half made.
file(LOCK ${_quorel_cache}/googletest.lock GUARD FILE TIMEOUT 1200)
if(NOT EXISTS ${_quorel_gtest_prefix}/done)
  message(STATUS "quorel: building GoogleTest for ${_quorel_toolchain} into ${_quorel_gtest_prefix}")
  set(_work ${_quorel_gtest_prefix}.work)
  file(REMOVE_RECURSE ${_work} ${_quorel_gtest_prefix})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${QUOREL_GOOGLETEST_SOURCE_DIR} -B ${_work}/build -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${_work}/prefix -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
            -Dgtest_disable_pthreads=OFF
    OUTPUT_FILE ${_work}.log ERROR_FILE ${_work}.log RESULT_VARIABLE _status)
  if(_status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${_work}/build --target install
                    OUTPUT_FILE ${_work}.log ERROR_FILE ${_work}.log RESULT_VARIABLE _status)
  endif()
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "quorel: building GoogleTest for ${_quorel_toolchain} failed; see ${_work}.log")
  endif()
  file(RENAME ${_work}/prefix ${_quorel_gtest_prefix})
  file(REMOVE_RECURSE ${_work} ${_work}.log)
  file(TOUCH ${_quorel_gtest_prefix}/done)
endif()
file(LOCK ${_quorel_cache}/googletest.lock RELEASE)
find_package(GTest CONFIG REQUIRED PATHS ${_quorel_gtest_prefix} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(QUOREL_HAVE_GTEST ON)
