# specrange_library_soname(VARIABLE LIBRARY [HINT...]): the soname of the shared library found
# by that name, for the libraries the programs load when a command first needs them (by the
# name the build would have linked, so that the same version is taken) instead of linking them.
function(specrange_library_soname variable library)
  find_library(found NAMES ${library} HINTS ${ARGN} NO_CACHE REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${found} OUTPUT_VARIABLE dynamic
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "SONAME[ \t]+([^ \t\n]+)" matched "${dynamic}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no SONAME in ${found}")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
