# GoogleTest for the tests: the installed package where there is one for this
# target, else built from its sources (Debian's `googletest` package ships them;
# QUOREL_GOOGLETEST_SOURCE_DIR names another copy). Sets QUOREL_HAVE_GTEST.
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
if(QUOREL_GOOGLETEST_SOURCE_DIR AND EXISTS ${QUOREL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUOREL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  set(QUOREL_HAVE_GTEST ON)
else()
  set(QUOREL_HAVE_GTEST OFF)
endif()
