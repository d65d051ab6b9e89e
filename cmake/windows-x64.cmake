# 64-bit Windows with mingw-w64; tests run under the 64-bit Wine loader.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUOREL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
find_program(QUOREL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUOREL_WINE64 NAMES wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUOREL_WINE64})
