# Fails when the object of an instruction set's row writers defines an
# external symbol that another object of the same library defines too. Each
# set's file is built for its own instruction set, and of a function defined
# in several objects (an inline function the compiler kept out of line, an
# instance of a template) the linker keeps one copy for the whole library,
# which may be the copy built for AVX2, then called by the plain set on a
# processor without AVX2.
#
#   cmake -DNM=<nm> -DOBJECTS=<the library's objects> -DROW_FOLDER=functions/rows
#         -DFOR_ANY_SET=row_sets -P check_row_symbols.cmake
#
# The sets' objects are those built from a source directly in ROW_FOLDER,
# whichever sets this build has: a set's file added there is checked too.
# FOR_ANY_SET names the folder's sources built for no set of their own (the
# choice of a set): like the objects outside the folder they may share such
# symbols with each other, as every copy of them is alike.

# Defined alike by every object that needs them, whatever its set: 32-bit
# position-independent code loads its own address through a helper of two
# instructions; 64-bit Windows code reaches data in other objects through a
# constant that holds its address; clang's check of calls through pointers
# (-fsanitize=function) compares the type information of function types.
set(same_in_every_set "^(__x86\\.get_pc_thunk\\.|\\.refptr\\.|_ZT[IS]F)")

set(row_objects "")
set(other_objects "")
set(for_any_found "")
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "\\.(o|obj)$")
    continue()  # a compiled resource (version.rc), no code
  endif()
  if(object MATCHES "/${ROW_FOLDER}/([^/]+)\\.[a-z]+\\.(o|obj)$")
    list(FIND FOR_ANY_SET "${CMAKE_MATCH_1}" for_any)
    if(for_any GREATER -1)
      list(APPEND for_any_found "${CMAKE_MATCH_1}")
      list(APPEND other_objects "${object}")
    else()
      list(APPEND row_objects "${object}")
    endif()
  else()
    list(APPEND other_objects "${object}")
  endif()
endforeach()
# At the least the plain set, and the choice of a set beside it.
list(LENGTH row_objects found)
list(LENGTH for_any_found for_any_count)
list(LENGTH FOR_ANY_SET for_any_wanted)
if(found LESS 1 OR NOT for_any_count EQUAL for_any_wanted)
  message(FATAL_ERROR "row symbols: ${found} sets' objects and ${for_any_found} of ${FOR_ANY_SET} "
                      "in ${ROW_FOLDER}/ among: ${OBJECTS}")
endif()

# The external symbols each object defines: names_<i> and types_<i>, in
# the order of all_objects, the row objects first.
set(all_objects ${row_objects} ${other_objects})
set(index 0)
foreach(object IN LISTS all_objects)
  execute_process(COMMAND "${NM}" -g --defined-only -P "${object}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "row symbols: ${NM} cannot read ${object}: ${error}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names_${index} "")
  set(types_${index} "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ ]+) ([^ ]+)")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_2}")
    if(NOT name MATCHES "${same_in_every_set}")
      list(APPEND names_${index} "${name}")
      list(APPEND types_${index} "${type}")
    endif()
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

# Each row object against every object after it: the other row
# objects, then the rest.
set(shared "")
list(LENGTH all_objects count)
math(EXPR last "${count} - 1")
math(EXPR last_row "${found} - 1")
foreach(v RANGE ${last_row})
  list(GET all_objects ${v} row_object)
  get_filename_component(here "${row_object}" NAME)
  if(NOT names_${v})
    message(FATAL_ERROR "row symbols: ${here} defines no external symbol, not even a set's table")
  endif()
  math(EXPR first_other "${v} + 1")
  foreach(o RANGE ${first_other} ${last})
    list(GET all_objects ${o} other)
    get_filename_component(there "${other}" NAME)
    foreach(name type IN ZIP_LISTS names_${v} types_${v})
      list(FIND names_${o} "${name}" at)
      if(at GREATER -1)
        list(GET types_${o} ${at} other_type)
        string(APPEND shared "\n  ${name}: ${here} (${type}) and ${there} (${other_type})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(shared)
  message(FATAL_ERROR "row symbols: the sets' objects define symbols that other objects define too; "
                      "the linker keeps one copy, which another set may run:${shared}")
endif()
