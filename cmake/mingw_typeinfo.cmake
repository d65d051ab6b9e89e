# GCC 12's C++ library for mingw-w64 defines std::type_info::operator== twice:
# inline in <typeinfo> (C++23 makes it constexpr) and out of line in
# libstdc++.a. An object built without optimisation keeps the inline copy, and
# the static link of a program then fails with two definitions of one
# function. Where a link of such an object fails here, C++ programs let the
# first definition stand: both are the C++ library's own. The product links no
# C++ runtime and is left as it is.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -O0)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <typeinfo>
int main(int argc, char**) { return typeid(int) == (argc > 1 ? typeid(long) : typeid(int)); }
]] QUOREL_TYPEINFO_LINKS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_QUIET)
if(NOT QUOREL_TYPEINFO_LINKS)
  add_link_options($<$<AND:$<LINK_LANGUAGE:CXX>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:LINKER:--allow-multiple-definition>)
endif()
