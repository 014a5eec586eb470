# The Debian copyright file, in Debian's machine-readable format, made from the project's
# LICENSE so that the two cannot say different things. LICENSE is the MIT license text: a title
# line, the copyright line, then the permission notice, which Debian names the Expat license.
function(specrange_debian_copyright license output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
  file(STRINGS ${license} lines)
  file(READ ${license} text)
  list(GET lines 0 title)
  if(NOT title STREQUAL "MIT License")
    message(FATAL_ERROR "${license} does not begin with 'MIT License': the Debian copyright "
                        "file made from it would name the wrong license")
  endif()
  if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "${license} has no 'Copyright (c) ...' line followed by the notice")
  endif()
  set(holders ${CMAKE_MATCH_1})
  set(notice ${CMAKE_MATCH_2})

  # In the License field the notice's lines are indented by one space and an empty line is " .".
  string(REGEX REPLACE "\n+$" "" notice "${notice}")
  string(REPLACE "\n" "\n " notice " ${notice}")
  string(REPLACE "\n \n" "\n .\n" notice "${notice}")

  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: specrange

Files: *
Copyright: @holders@
License: Expat
@notice@
]=])
endfunction()
