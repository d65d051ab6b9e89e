# 32-bit Windows with mingw-w64: the product, quorel.dll for 32-bit hosts.
# Built and inspected, not run: these machines cannot execute 32-bit Windows code.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUOREL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
