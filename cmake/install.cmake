# What `cmake --install` puts under the prefix: the product and what a host
# author needs to use it, nothing built for tests.
#   include/quorel/quorel.h                     the records and command codes
#   lib/libquorel.so  or  bin/quorel.dll        the library
#   bin/quorel-paint                            the command-line host, where it is built
#   lib/cmake/quorel/quorelConfig*.cmake        find_package(quorel): quorel::headers, quorel::quorel
#   lib/pkgconfig/quorel.pc                     pkg-config quorel; variable libraryfile
#   share/doc/quorel/                           README, docs/ (the host guide, the checks, the figures), examples/ (hosts in C and Python)
include(CMakePackageConfigHelpers)

if(WIN32)
  set(QUOREL_LIBRARY_DIR bin)
else()
  set(QUOREL_LIBRARY_DIR lib)
endif()
# The product is named quorel.dll on Windows (no "lib" prefix), libquorel.so elsewhere.
if(WIN32)
  set(QUOREL_LIBRARY_FILE ${QUOREL_LIBRARY_DIR}/quorel.dll)
else()
  set(QUOREL_LIBRARY_FILE ${QUOREL_LIBRARY_DIR}/libquorel${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()

install(TARGETS quorel RUNTIME DESTINATION bin LIBRARY DESTINATION lib)
install(FILES include/quorel/quorel.h DESTINATION include/quorel)
if(TARGET quorel-paint)
  install(TARGETS quorel-paint RUNTIME DESTINATION bin)
endif()

# The CMake package, relocatable: every path is found from the file's own place.
configure_package_config_file(cmake/quorelConfig.cmake.in ${CMAKE_BINARY_DIR}/package/quorelConfig.cmake
  INSTALL_DESTINATION lib/cmake/quorel)
# A 32-bit package does not satisfy a 64-bit project, nor the other way round.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/quorelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/quorelConfig.cmake ${CMAKE_BINARY_DIR}/package/quorelConfigVersion.cmake
  DESTINATION lib/cmake/quorel)

configure_file(cmake/quorel.pc.in ${CMAKE_BINARY_DIR}/package/quorel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/quorel.pc DESTINATION lib/pkgconfig)

# The README's links (docs/...) hold in the installed tree too.
install(FILES README.md DESTINATION share/doc/quorel)
install(FILES docs/host-guide.md docs/checks.md docs/performance.md docs/directions.png DESTINATION share/doc/quorel/docs)
install(FILES examples/minimal_host.c examples/CMakeLists.txt examples/python_host.py DESTINATION share/doc/quorel/examples)
