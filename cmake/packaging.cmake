# Installing like a Unix tool: the programs in bin/, their manual pages in share/man/man<N>/ and
# the README, copyright and changelog in share/doc/specrange/ under the chosen prefix, and a
# Debian package of the same tree built by CPack (cpack -G DEB in the build directory).
#
# A program or manual page joins the install tree, the package and the install tests by being
# added to one of these two lists.
set(SPECRANGE_INSTALLED_PROGRAMS specrange spectra)
set(SPECRANGE_MANUAL_PAGES ${PROJECT_SOURCE_DIR}/docs/specrange.1 ${PROJECT_SOURCE_DIR}/docs/spectra.1)
# Debian packages the programs need at run time beyond the libraries they link, which
# dpkg-shlibdeps finds itself: "name" or "name (>= version)". spectra plot draws its charts'
# text in DejaVu Sans, which Cairo finds through fontconfig; it loads libnetcdf (and HDF5 with
# it) only when a netCDF file is read or written, Cairo, fontconfig and libsixel only when a
# chart is drawn and LittleCMS only when a CGATS file is read, so dpkg-shlibdeps does not see
# them.
set(SPECRANGE_PACKAGE_DEPENDS fonts-dejavu-core libnetcdf19 libhdf5-103-1 libcairo2 libfontconfig1
    libsixel1 liblcms2-2)
# The Python package, where the build has it (python/CMakeLists.txt), needs its interpreter.
list(APPEND SPECRANGE_PACKAGE_DEPENDS ${SPECRANGE_PYTHON_DEPENDS})

include(GNUInstallDirs)
find_program(SPECRANGE_GZIP gzip REQUIRED)

# Debian ships manual pages and changelogs gzip-compressed. The copies are compressed in the
# build tree with -n, so that no time stamp or file name ends up in them and two builds of the
# same file are identical.
function(specrange_compressed_copy source copy)
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${SPECRANGE_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${copy}"
    VERBATIM)
endfunction()

set(specrangeCompressedFiles)
foreach(page IN LISTS SPECRANGE_MANUAL_PAGES)
  get_filename_component(pageName ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])$" "\\1" section ${pageName})
  if(section STREQUAL pageName)
    message(FATAL_ERROR "${page}: a manual page's name ends in its section, as in specrange.1")
  endif()
  specrange_compressed_copy(${page} ${PROJECT_BINARY_DIR}/docs/${pageName})
  list(APPEND specrangeCompressedFiles ${PROJECT_BINARY_DIR}/docs/${pageName}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/docs/${pageName}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The package is native (its version has no Debian revision), so Debian's changelog of it is
# changelog.gz.
set(specrangeDocDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/specrange)
specrange_compressed_copy(${PROJECT_SOURCE_DIR}/cmake/debian/changelog
                          ${PROJECT_BINARY_DIR}/debian/changelog)
list(APPEND specrangeCompressedFiles ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_target(specrange_compressed_docs ALL DEPENDS ${specrangeCompressedFiles})

include(${CMAKE_CURRENT_LIST_DIR}/debian_copyright.cmake)
specrange_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/debian/copyright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${specrangeDocDir})

# An installed program is stripped (cmake --install --strip, and always in the package) of its
# symbols and, as Debian strips its own programs, of the .comment and .note sections, which hold
# only the compilers' version notes.
install(TARGETS ${SPECRANGE_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The least-squares solver of `spectra fit`, which the program loads from libexec/specrange beside
# its bin/ (src/process/fit_solver.h says why it is a module of its own).
install(TARGETS spectra_fit_solver LIBRARY DESTINATION libexec/specrange)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(
      COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/specrange/spectra-fit-solver.so\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
foreach(program IN LISTS SPECRANGE_INSTALLED_PROGRAMS)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

set(SPECRANGE_PACKAGE_MAINTAINER "specrange developers <specrange@example.org>"
    CACHE STRING "Maintainer field of the Debian package: a name and an address in angle brackets")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME specrange)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SPECRANGE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wavelength range, export and checks of ASCII spectrum files")
# Debian shows the long description as it stands, so it is broken into lines here.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "specrange reads the header numbers of an ASCII spectrum file (format flag,\n"
  "counts, start wavelength and increment), derives the end wavelength, prints\n"
  "the range as one fixed-point line and echoes the title line of each spectrum.\n"
  "On a terminal it edits its prompts with its own line editor; with its\n"
  "standard streams redirected it reads and writes plain bytes.\n"
  "\n"
  "spectra reads the same files by exactly the same rules: it lists their\n"
  "headers and titles, exports the spectra as CSV, TSV, JSON, CGATS, JCAMP-DX\n"
  "or netCDF-4, imports such files back into spectrum files, checks files for\n"
  "everything that makes them read differently from what their writer meant,\n"
  "processes the spectra (smoothing, resampling, baselines, peaks, arithmetic,\n"
  "means, normalisation) and draws them in the terminal, as Sixel or kitty\n"
  "images, or as SVG, PNG, PDF and interactive HTML files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME specrange)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SPECRANGE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The runtime dependencies of what the binaries link (libtinfo6 for the terminal, zlib1g for
# netCDF, the C and C++ runtimes) are computed from the binaries by dpkg-shlibdeps, which also
# states the minimum versions the build needs.
# Without it (a build host that is not Debian-based) they are stated instead, unversioned.
find_program(SPECRANGE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SPECRANGE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package states its dependencies unversioned")
  list(PREPEND SPECRANGE_PACKAGE_DEPENDS libc6 libgcc-s1 libstdc++6 libtinfo6 zlib1g)
endif()
# CPack adds these to what dpkg-shlibdeps computes.
list(JOIN SPECRANGE_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
