# 32-bit Windows with mingw-w64: the product, quorel.dll for 32-bit hosts.
# Tests run under 64-bit Wine's WoW64 mode (scripts/wow64.sh), where this
# machine can run 32-bit x86 code at all (tests/CMakeLists.txt probes it).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUOREL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wow64.sh)
