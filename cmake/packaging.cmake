# Installing like a Unix tool: the binary in bin/ and the manual page specrange(1) in
# share/man/man1/ under the chosen prefix, and a Debian package of the same tree built by CPack
# (cpack -G DEB in the build directory).

include(GNUInstallDirs)

# Debian ships manual pages gzip-compressed. The copy is compressed in the build tree with -n so
# that no time stamp or file name ends up in it and two builds of the same page are identical.
find_program(SPECRANGE_GZIP gzip REQUIRED)
set(specrangeManSource ${PROJECT_SOURCE_DIR}/docs/specrange.1)
set(specrangeManCopy ${PROJECT_BINARY_DIR}/docs/specrange.1)
add_custom_command(
  OUTPUT ${specrangeManCopy}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${specrangeManSource} ${specrangeManCopy}
  COMMAND ${SPECRANGE_GZIP} -9 -n -f ${specrangeManCopy}
  DEPENDS ${specrangeManSource}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(specrange_manual ALL DEPENDS ${specrangeManCopy}.gz)

install(TARGETS specrange RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${specrangeManCopy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(SPECRANGE_PACKAGE_MAINTAINER "specrange developers <specrange@example.org>"
    CACHE STRING "Maintainer field of the Debian package: a name and an address in angle brackets")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME specrange)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SPECRANGE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wavelength range of ASCII spectrum files")
# Debian shows the long description as it stands, so it is broken into lines here.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "specrange reads the header numbers of an ASCII spectrum file (format flag,\n"
  "counts, start wavelength and increment), derives the end wavelength, prints\n"
  "the range as one fixed-point line and echoes the title line of each spectrum.\n"
  "On a terminal it edits its prompts with its own line editor; with its\n"
  "standard streams redirected it reads and writes plain bytes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME specrange)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SPECRANGE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The runtime dependencies (libtinfo6 for the terminal, the C and C++ runtimes) are computed
# from the binary by dpkg-shlibdeps, which also states the minimum versions the build needs.
# Without it (a build host that is not Debian-based) they are stated instead, unversioned.
find_program(SPECRANGE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SPECRANGE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package states its dependencies unversioned")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libtinfo6")
endif()

include(CPack)
