# CPack: the installed files as packages, one set per target.
#   linux-x64      quorel_<version>_amd64.deb (under /usr) and quorel-<version>-linux-x64.tar.gz
#   linux-arm64    quorel_<version>_arm64.deb and quorel-<version>-linux-arm64.tar.gz
#   linux-x86      quorel_<version>_i386.deb and quorel-<version>-linux-x86.tar.gz
#   windows-x64/86 quorel-<version>-windows-x64.zip, quorel-<version>-windows-x86.zip
# Archives hold the install tree under one top directory named like the file.
# The names follow the target, never the building machine (CPack's Debian
# architecture would be the machine's own).
if(WIN32)
  set(QUOREL_TARGET_OS windows)
else()
  set(QUOREL_TARGET_OS linux)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(QUOREL_TARGET_NAME ${QUOREL_TARGET_OS}-arm64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QUOREL_TARGET_NAME ${QUOREL_TARGET_OS}-x86)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  set(QUOREL_TARGET_NAME ${QUOREL_TARGET_OS}-x64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()

set(CPACK_PACKAGE_NAME quorel)
set(CPACK_PACKAGE_VENDOR quorel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Extension library that fills rectangles of bitmaps with gradients")
set(CPACK_PACKAGE_FILE_NAME quorel-${PROJECT_VERSION}-${QUOREL_TARGET_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "quorel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Extension library that fills rectangles of bitmaps with gradients
 A host loads libquorel.so and sends every request through DispatchAPI.
 Includes the C header, CMake and pkg-config metadata, quorel-paint, the
 host guide and an example host in C.")

include(CPack)
