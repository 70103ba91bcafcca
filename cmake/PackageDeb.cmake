# The Debian package of the Linux saver: `cpack -G DEB` in a build configured
# with CMAKE_INSTALL_PREFIX=/usr (scripts/make-deb.sh does all of it) makes
# kestrino_<version>_amd64.deb out of the install rules: the programs' (in
# src/platform/linux, src/platform/x11 and src/platform/headless) and those
# below, the manual pages, the desktops' screen-saver entry and the package's
# documents, which `cmake --install` installs as well.

set(KESTRINO_MAINTAINER "The Kestrino developers <dev@kestrino.invalid>")
set(KESTRINO_PACKAGE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(KESTRINO_PACKAGE_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

# Copies Source into the package's build folder with the project's version,
# prefix and maintainer filled in, as Name, and gzips it when GZIP is given:
# at the highest compression and without the name and time stamp, so that
# the same text always gives the same bytes, as Debian wants manual pages and
# changelogs. The variable Output gets the file made.
function(kestrino_package_file Source Name Output)
  cmake_parse_arguments(PARSE_ARGV 3 Arg "GZIP" "" "")
  set(Made ${KESTRINO_PACKAGE_BINARY_DIR}/${Name})
  configure_file(${Source} ${Made} @ONLY)
  if(Arg_GZIP)
    execute_process(COMMAND gzip -9nkf ${Made} COMMAND_ERROR_IS_FATAL ANY)
    set(Made ${Made}.gz)
  endif()
  set(${Output} ${Made} PARENT_SCOPE)
endfunction()

kestrino_package_file(${PROJECT_SOURCE_DIR}/docs/man/kestrino.6.in kestrino.6 SaverPage GZIP)
kestrino_package_file(${PROJECT_SOURCE_DIR}/docs/man/kestrino-render.1.in kestrino-render.1
  RenderPage GZIP)
install(FILES ${SaverPage} DESTINATION share/man/man6)
install(FILES ${RenderPage} DESTINATION share/man/man1)

# Where mate-screensaver (and xfce4-screensaver) list the savers they offer.
install(FILES ${KESTRINO_PACKAGE_SOURCE_DIR}/kestrino.desktop
  DESTINATION share/applications/screensavers)

# The copyright file in Debian's machine-readable form, its holder and
# licence text taken from LICENSE: everything after the copyright line, each
# line indented by one space and each empty line written " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE License)
if(NOT License MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the licence's text")
endif()
set(KESTRINO_COPYRIGHT ${CMAKE_MATCH_1})
string(REGEX REPLACE "\n\n" "\n.\n" KESTRINO_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " KESTRINO_LICENSE_TEXT "${KESTRINO_LICENSE_TEXT}")
kestrino_package_file(${KESTRINO_PACKAGE_SOURCE_DIR}/copyright.in copyright Copyright)
# A native package's changelog is changelog.gz, not changelog.Debian.gz.
kestrino_package_file(${KESTRINO_PACKAGE_SOURCE_DIR}/changelog.in changelog Changelog GZIP)
install(FILES ${Copyright} ${Changelog} DESTINATION share/doc/kestrino)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrino)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KESTRINO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of balls bouncing in a box, with its own 3D renderer")
set(CPACK_PACKAGE_DESCRIPTION [[
Kestrino shows an open box in perspective, with a chequered floor, plain
walls and a ceiling, into which geodesic balls fly, fall, bounce and spin.
Its own software renderer draws them flat, Gouraud or Phong shaded, or as an
anti-aliased wireframe, on every monitor.

The package holds the saver for X11 (full-screen, as a preview in a host's
window, and with a settings dialog), which also runs as a hack for
xscreensaver and mate-screensaver, and kestrino-render, which writes the
saver's frames into PNG or BMP files without a display.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) derives the dependencies from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The saver finds its library directory under the prefix it was configured
# with; a package of a build for another prefix would look in the wrong
# place, so cpack refuses to make one.
set(CPACK_PROJECT_CONFIG_FILE ${KESTRINO_PACKAGE_BINARY_DIR}/PackagePrefixCheck.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT "@CMAKE_INSTALL_PREFIX@" STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "This build's prefix is @CMAKE_INSTALL_PREFIX@, the package's ${CPACK_PACKAGING_INSTALL_PREFIX}: configure it with -DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} (scripts/make-deb.sh does)")
endif()
]] @ONLY)
include(CPack)

# The package built, linted, installed into a clean Debian and run: only in
# a build made for packaging, not a sanitized one nor one for another prefix.
if(KESTRINO_TESTS AND NOT KESTRINO_SANITIZE AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  add_test(NAME kestrino_deb_package
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-deb.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/package-test ${PROJECT_VERSION}
      $<TARGET_FILE:e2e_password_mpr>)
  set_tests_properties(kestrino_deb_package PROPERTIES
    LABELS package TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
