# quorel_cache_dir(VAR): the folder of what builds keep from run to run (GoogleTest
# built for a toolchain, a Wine prefix for each runner), made where it is not yet:
# QUOREL_CACHE, else $XDG_CACHE_HOME/quorel, else ~/.cache/quorel, as
# scripts/setup.sh and scripts/wow64.sh take it.
function(quorel_cache_dir var)
  if(NOT "$ENV{QUOREL_CACHE}" STREQUAL "")
    set(dir $ENV{QUOREL_CACHE})
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(dir $ENV{XDG_CACHE_HOME}/quorel)
  else()
    set(dir $ENV{HOME}/.cache/quorel)
  endif()
  file(MAKE_DIRECTORY ${dir})
  set(${var} ${dir} PARENT_SCOPE)
endfunction()
